/*
 * Resource and control ids shared by TwinPurger.rc and the C++ code.
 * Plain #defines only, so that windres and the C++ compiler read the
 * same file.
 */
#ifndef TWINPURGER_RESOURCE_H
#define TWINPURGER_RESOURCE_H

/* Icon group of the application, also used as the window icon. */
#define IDI_APP                 101

/* Dialog templates. */
#define IDD_MAIN                102
#define IDD_PROGRESS            103

/* Main window (IDD_MAIN). */
#define IDC_SOURCE_BUTTON       1001
#define IDC_TARGET_BUTTON       1002
#define IDC_DELETE_FILES        1003
#define IDC_SEARCH_SUBFOLDERS   1004
#define IDC_DELETE_EMPTY        1005
#define IDC_RUN                 1006
#define IDC_EXIT                1007

/* The ten memory slot radio buttons; slot n has the id IDC_SLOT0 + n. */
#define IDC_SLOT0               1010
#define IDC_SLOT1               1011
#define IDC_SLOT2               1012
#define IDC_SLOT3               1013
#define IDC_SLOT4               1014
#define IDC_SLOT5               1015
#define IDC_SLOT6               1016
#define IDC_SLOT7               1017
#define IDC_SLOT8               1018
#define IDC_SLOT9               1019

/* Clears the folder pair of the current slot. Shares its value with
 * IDC_FILE_BAR of the progress window; the two never meet in one dialog. */
#define IDC_CLEAR_SLOT          1023

/* Group boxes and the version label carry no id of their own. */
#define IDC_NONE                65535

/* Progress window (IDD_PROGRESS). */
#define IDC_LOG                 1020
#define IDC_PROGRESS_BUTTON     1021
#define IDC_TOTAL_BAR           1022
#define IDC_FILE_BAR            1023
#define IDC_STATUS              1024

#endif /* TWINPURGER_RESOURCE_H */
