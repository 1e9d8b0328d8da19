// Texts of the main window that the tests and the fuzz programs name as well: what a
// folder button shows while its slot holds no folder or one it cannot read, and the
// title of the folder browser each button opens. No windows.h here, so that native
// programs include it too.
#pragma once

#define SourcePrompt "比較元フォルダを設定してください。"
#define TargetPrompt "比較先フォルダを設定してください。"
// What a folder button shows while its slot holds a folder that is no text of the ANSI
// code page (a damaged or hand-edited settings file).
#define SourceUnreadableCaption "比較元フォルダを読み取れません。設定し直してください。"
#define TargetUnreadableCaption "比較先フォルダを読み取れません。設定し直してください。"
#define SourcePickerTitle "比較元フォルダを指定してください"
#define TargetPickerTitle "比較先フォルダを指定してください"
