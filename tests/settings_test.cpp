// The settings record and its file: the byte layout, partial loads, the pure-move rule,
// failed saves that keep the earlier file, and the limits applied after a load.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "../feedback/feedback.h"
#include "../platform/fs_testaid.h"
#include "../settings/settings.h"
#include "display_double.h"
#include "testtree.h"

static uint32_t LittleEndian(const std::string& bytes, size_t at)
{
    return (uint32_t)(unsigned char)bytes[at] | (uint32_t)(unsigned char)bytes[at + 1] << 8 |
           (uint32_t)(unsigned char)bytes[at + 2] << 16 | (uint32_t)(unsigned char)bytes[at + 3] << 24;
}

// Each test works in its own current directory, where ConfigFile finds Config.dat.
struct SettingsFile : ::testing::Test {
    TreeGuard Tree;
    char Previous[PathSize] = {};
    std::string Config;
    void SetUp() override
    {
        DoubleReset();
        Settings = SettingsRecord();
        ASSERT_TRUE(FsCurrentFolderGet(Previous, sizeof Previous));
        ASSERT_TRUE(FsCurrentFolderSet(Tree.Base.c_str()));
        Config = Tree.Base + "Config.dat";
    }
    void TearDown() override
    {
        Fs = FsSystem;
        FsCurrentFolderSet(Previous);
    }
    // The record as a file of `size` bytes: every byte distinct enough to place it.
    std::string Pattern(size_t size)
    {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = (char)(1 + i % 251);
        return bytes;
    }
};

TEST_F(SettingsFile, SaveWritesEveryFieldAtItsOffset)
{
    for (int n = 0; n < SlotCount; ++n) {
        snprintf(Settings.SourceFolders[n], PathSize, "C:\\source%d\\", n);
        snprintf(Settings.TargetFolders[n], PathSize, "D:\\target%d\\", n);
    }
    Settings.SlotIndex = 7;
    Settings.DeleteFiles = 1;
    Settings.SearchSubfolders = 5;
    Settings.DeleteEmptyFolders = 0x01020304;
    Settings.WindowX = -20;
    Settings.WindowY = 300;
    ASSERT_EQ(1, ConfigFile(1));
    std::string bytes = FileContent(Config);
    ASSERT_EQ((size_t)ConfigFileSize, bytes.size());
    for (int n = 0; n < SlotCount; ++n) {
        EXPECT_STREQ(Settings.SourceFolders[n], bytes.c_str() + 260 * n);
        EXPECT_STREQ(Settings.TargetFolders[n], bytes.c_str() + 2600 + 260 * n);
    }
    EXPECT_EQ(7u, LittleEndian(bytes, 5200));
    EXPECT_EQ(1u, LittleEndian(bytes, 5204));
    EXPECT_EQ(5u, LittleEndian(bytes, 5208));
    EXPECT_EQ(0x01020304u, LittleEndian(bytes, 5212));
    EXPECT_EQ((uint32_t)-20, LittleEndian(bytes, 5216));
    EXPECT_EQ(300u, LittleEndian(bytes, 5220));
    EXPECT_FALSE(PathExists(Config + ".tmp"));
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
}

TEST_F(SettingsFile, ShortAndLongFilesLoadWhatTheyHold)
{
    struct Case {
        size_t Size;
        int Result;
        size_t Loaded;  // bytes of the record that come from the file
    } cases[] = {
        {0, 0, 0}, {1000, 0, 1000}, {5200, 0, 5200}, {5224, 1, 5224}, {6000, 1, 5224},
    };
    for (const Case& c : cases) {
        Settings = SettingsRecord();
        std::string bytes = Pattern(c.Size);
        if (c.Size >= 5224) bytes.replace(5200, 4, std::string("\x02\0\0\0", 4));  // a valid slot
        FileMake(Config, bytes);
        EXPECT_EQ(c.Result, ConfigFile(0)) << c.Size;
        // The record's bytes in file order, as they stand after the load.
        std::string record;
        for (const SettingsRegion* r = SettingsRegions; r->Start; ++r) record.append((const char*)r->Start, r->Length);
        ASSERT_EQ(5224u, record.size());
        std::string expected = bytes.substr(0, c.Loaded) + std::string(5224 - c.Loaded, '\0');
        // A cell without a terminator in the file gets one at its last byte.
        for (size_t cell = 0; cell < 20 && (cell + 1) * 260 <= c.Loaded; ++cell)
            if (!memchr(expected.data() + cell * 260, 0, 260)) expected[cell * 260 + 259] = 0;
        EXPECT_EQ(expected, record) << c.Size;
    }
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
    FsFileDelete(Config.c_str());
    EXPECT_EQ(0, ConfigFile(0));  // an absent file: silent
    EXPECT_TRUE(DoubleTexts(ShowMessage).empty());
}

TEST_F(SettingsFile, StoredValuesOutsideTheLimitsAreMadeSafe)
{
    for (int32_t slot : {10, -1, 0x7fffffff}) {
        std::string bytes(5224, 'x');  // no terminator in any cell
        memcpy(&bytes[5200], &slot, 4);
        bytes.replace(5204, 4, std::string("\x05\0\0\0", 4));  // a flag stored as 5
        FileMake(Config, bytes);
        EXPECT_EQ(1, ConfigFile(0));
        EXPECT_EQ(0, Settings.SlotIndex) << slot;
        EXPECT_EQ(5, Settings.DeleteFiles);
        for (int n = 0; n < SlotCount; ++n) {
            EXPECT_EQ(259u, strlen(Settings.SourceFolders[n]));
            EXPECT_EQ(259u, strlen(Settings.TargetFolders[n]));
        }
    }
    // A stored slot within the range stays as it is.
    std::string bytes(5224, '\0');
    bytes[5200] = 9;
    FileMake(Config, bytes);
    ConfigFile(0);
    EXPECT_EQ(9, Settings.SlotIndex);
}

TEST_F(SettingsFile, TailOfALongerPathSurvivesBehindTheTerminator)
{
    snprintf(Settings.SourceFolders[0], PathSize, "C:\\a\\much\\longer\\folder\\");
    ASSERT_EQ(1, ConfigFile(1));
    snprintf(Settings.SourceFolders[0], PathSize, "C:\\b\\");
    ASSERT_EQ(1, ConfigFile(1));
    std::string bytes = FileContent(Config);
    EXPECT_EQ(std::string("C:\\b\\\0uch\\longer\\folder\\\0", 26), bytes.substr(0, 26));
    ConfigFile(0);
    EXPECT_STREQ("C:\\b\\", Settings.SourceFolders[0]);
}

TEST_F(SettingsFile, AFileOfAnEarlierVersionLoadsAndSavesByteForByte)
{
    // Folders in code page 932 as earlier versions wrote them: ソ (83 5C) and 表 (95 5C)
    // end in the byte of a backslash, a half-width katakana takes one byte, and the
    // tails of longer paths lie behind the terminators.
    std::string image(ConfigFileSize, '\0');
    const std::string cells[] = {"C:\\\x83\x5c\\\x95\x5c\\", std::string("D:\\\xb1\\\0old\\tail", 13),
                                 "E:\\\x83\x5c\x95\x5c"};
    for (int n = 0; n < 3; ++n) {
        image.replace(PathSize * n, cells[n].size(), cells[n]);
        image.replace(2600 + PathSize * (9 - n), cells[n].size(), cells[n]);
    }
    image[5200] = 2;
    image[5212] = 1;
    image[5216] = (char)0xF0;
    FileMake(Config, image);
    ASSERT_EQ(1, ConfigFile(0));
    EXPECT_EQ(0, memcmp(image.data(), &Settings, ConfigFileSize));
    ASSERT_EQ(1, ConfigFile(1));
    EXPECT_EQ(image, FileContent(Config));
#ifdef _WIN32
    // What Run hands the run: the slot's folders in UTF-8.
    char root[3 * PathSize];
    ASSERT_TRUE(FsAnsiDecode(Settings.SourceFolders[0], root, sizeof root));
    EXPECT_STREQ("C:\\ソ\\表\\", root);
    ASSERT_TRUE(FsAnsiDecode(Settings.SourceFolders[1], root, sizeof root));
    EXPECT_STREQ("D:\\ｱ\\", root);
#endif
}

TEST_F(SettingsFile, OnlyAPureMoveIsRecorded)
{
    struct Case {
        uint32_t Flags;
        bool Recorded;
    } cases[] = {{0x1, true}, {0x0, false}, {0x5, false}, {0x3, false}, {0x201, false}};
    for (const Case& c : cases) {
        FsFileDelete(Config.c_str());
        Settings.WindowX = Settings.WindowY = 0;
        WindowPos move = {120, -40, c.Flags};
        EXPECT_EQ(1, WindowPosSave(&move));
        EXPECT_EQ(c.Recorded ? 120 : 0, Settings.WindowX) << c.Flags;
        EXPECT_EQ(c.Recorded ? -40 : 0, Settings.WindowY) << c.Flags;
        EXPECT_EQ(c.Recorded, PathExists(Config)) << c.Flags;
    }
}

TEST_F(SettingsFile, UnwritableFileIsReportedAndOtherModesDoNothing)
{
    FolderMake(Config + "\\");  // a folder named Config.dat defeats even root
    EXPECT_EQ(0, ConfigFile(1));
    EXPECT_EQ((std::vector<std::string>{"■FileSave\nファイルの書き込みに失敗しました。\nConfig.dat"}),
              DoubleTexts(ShowMessage));
    EXPECT_EQ("■FileSave : ファイルの書き込みに失敗しました。\nConfig.dat\n", DoubleTrace());
    EXPECT_FALSE(PathExists(Config + ".tmp"));
    WindowPos move = {1, 2, WindowPosMoveOnly};
    EXPECT_EQ(0, WindowPosSave(&move));  // the main window ends with -2 on this
    EXPECT_EQ(0, ConfigFile(2));
    EXPECT_EQ(0, ConfigFile(-1));
    EXPECT_EQ(2u, DoubleTexts(ShowMessage).size());
}

// Fails the write of a chosen number, or makes it short.
static int WriteCalls, WriteFailAt, WriteShort;
static int WriteFaulty(FsFile file, const void* buffer, uint32_t count, uint32_t* done)
{
    if (++WriteCalls == WriteFailAt) {
        if (!WriteShort) {
            *done = 0;
            return 0;
        }
        FsSystem.Write(file, buffer, count / 2, done);
        return 1;
    }
    return FsSystem.Write(file, buffer, count, done);
}

TEST_F(SettingsFile, SaveThatFailsPartWayLeavesTheEarlierFileWhole)
{
    snprintf(Settings.SourceFolders[4], PathSize, "C:\\remembered\\");
    Settings.SlotIndex = 4;
    ASSERT_EQ(1, ConfigFile(1));
    std::string before = FileContent(Config);
    for (int shortWrite : {0, 1}) {
        for (int at = 1; at <= 7; ++at) {
            DoubleReset();
            snprintf(Settings.SourceFolders[4], PathSize, "C:\\changed\\");
            Fs.Write = WriteFaulty;
            WriteCalls = 0;
            WriteFailAt = at;
            WriteShort = shortWrite;
            EXPECT_EQ(0, ConfigFile(1)) << at;
            Fs = FsSystem;
            EXPECT_EQ(before, FileContent(Config)) << "write " << at << (shortWrite ? " short" : " failed");
            EXPECT_FALSE(PathExists(Config + ".tmp"));
            EXPECT_EQ(1u, DoubleTexts(ShowMessage).size());
            // The change stays in memory.
            EXPECT_STREQ("C:\\changed\\", Settings.SourceFolders[4]);
        }
    }
}
