// The conversions between UTF-8 and UTF-16 at the edges of both encodings: every form
// that is no UTF-8 (overlong at every length, surrogates, beyond U+10FFFF, cut short),
// the last and first code points of every length, and the exact room at the boundary,
// where a byte or unit too many would be written past the caller's buffer.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "../platform/utf.h"

namespace {

// Units beyond the room a call is given: still this after the call.
const wchar_t WideGuard = (wchar_t)0xA5A5;
const char NarrowGuard = '\x5A';
const size_t GuardCount = 8;

std::string Shown(const char* text)
{
    std::string shown;
    char hex[4];
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        snprintf(hex, sizeof hex, "%02X ", *p);
        shown += hex;
    }
    return shown;
}

std::string Shown(const std::vector<wchar_t>& units)
{
    std::string shown;
    char hex[8];
    for (wchar_t u : units) {
        snprintf(hex, sizeof hex, "%04X ", (unsigned)u & 0xFFFF);
        shown += hex;
    }
    return shown;
}

// Utf16Make into exactly `room` units, with guards behind them; the units written up to
// the terminator (or all `room` when there is none), and whether a guard was touched.
struct WideOut {
    int Result;
    std::vector<wchar_t> Units;
    bool Overrun;
};
WideOut WideMake(const char* text, size_t room)
{
    std::vector<wchar_t> buffer(room + GuardCount, WideGuard);
    WideOut out;
    out.Result = Utf16Make(text, buffer.data(), room);
    out.Overrun = false;
    for (size_t i = room; i < buffer.size(); ++i) out.Overrun |= buffer[i] != WideGuard;
    for (size_t i = 0; i < room && buffer[i]; ++i) out.Units.push_back(buffer[i]);
    return out;
}

struct NarrowOut {
    int Result;
    int Lost;
    bool Terminated;  // a terminator within the room
    std::string Text;
    bool Overrun;
};
NarrowOut NarrowMake(const std::vector<wchar_t>& units, size_t room)
{
    std::vector<wchar_t> text(units);
    text.push_back(0);
    std::vector<char> buffer(room + GuardCount, NarrowGuard);
    NarrowOut out;
    out.Lost = -1;
    out.Result = Utf8Make(text.data(), buffer.data(), room, &out.Lost);
    out.Overrun = false;
    for (size_t i = room; i < buffer.size(); ++i) out.Overrun |= buffer[i] != NarrowGuard;
    size_t n = 0;
    while (n < room && buffer[n]) ++n;
    out.Terminated = n < room;
    out.Text.assign(buffer.data(), n);
    return out;
}

// Where the characters of valid UTF-8 `text` end, in bytes from its start, in order.
std::vector<size_t> CharacterEnds(const std::string& text)
{
    std::vector<size_t> ends;
    for (size_t i = 1; i <= text.size(); ++i)
        if (i == text.size() || ((unsigned char)text[i] & 0xC0) != 0x80) ends.push_back(i);
    return ends;
}

}  // namespace

TEST(Utf, EveryFormThatIsNoUtf8IsRefusedWhereverItStands)
{
    const char* const cases[] = {
        // Overlong: a code point in more bytes than it needs, at every length.
        "\xC0\x80", "\xC0\xAF", "\xC1\xBF",                  // 2 bytes: U+0000, '/', U+007F
        "\xE0\x80\x80", "\xE0\x80\xAF", "\xE0\x9F\xBF",      // 3 bytes: up to U+07FF
        "\xF0\x80\x80\x80", "\xF0\x80\x80\xAF", "\xF0\x8F\xBF\xBF",  // 4 bytes: up to U+FFFF
        "\xF8\x80\x80\x80\xAF", "\xFC\x80\x80\x80\x80\xAF",  // the old 5- and 6-byte forms
        // Surrogates encoded as characters: high, low, and a pair in two characters.
        "\xED\xA0\x80", "\xED\xAF\xBF", "\xED\xB0\x80", "\xED\xBF\xBF",
        "\xED\xA0\xBD\xED\xB8\x80",
        // Beyond U+10FFFF.
        "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF7\xBF\xBF\xBF",
        // Cut short: at the end, before another character, and a lone continuation.
        "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xC3" "A", "\xE2\x82" "A", "\xF0\x9F\x98" "A",
        "\x80", "\xBF", "\xFE", "\xFF",
    };
    for (const char* bad : cases) {
        for (const std::string& text : {std::string(bad), "ab" + std::string(bad), std::string(bad) + "cd",
                                        "\xE8\xA1\xA8" + std::string(bad) + "\xE8\xA1\xA8"}) {
            SCOPED_TRACE(Shown(text.c_str()));
            EXPECT_EQ(-1, Utf16LengthGet(text.c_str()));
            WideOut out = WideMake(text.c_str(), 64);
            EXPECT_EQ(0, out.Result);
            EXPECT_FALSE(out.Overrun);
        }
    }
}

// Valid text with its UTF-16 form: the last and first code points of every length.
struct Valid {
    const char* Text;
    std::vector<wchar_t> Units;
};
const Valid ValidCases[] = {
    {"", {}},
    {"A", {0x41}},
    {"\x7F", {0x7F}},                                    // the last of one byte
    {"\xC2\x80", {0x80}},                                // the first of two
    {"\xDF\xBF", {0x7FF}},
    {"\xE0\xA0\x80", {0x800}},                           // the first of three
    {"\xED\x9F\xBF", {0xD7FF}},                          // just below the surrogates
    {"\xEE\x80\x80", {0xE000}},                          // just above them
    {"\xEF\xBF\xBF", {0xFFFF}},
    {"\xF0\x90\x80\x80", {0xD800, 0xDC00}},              // the first of four
    {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
    {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},              // U+10FFFF, the last of all
    {"a\xC3\xA9\xE8\xA1\xA8\xF0\x9F\x98\x80z", {0x61, 0xE9, 0x8868, 0xD83D, 0xDE00, 0x7A}},
};

TEST(Utf, Utf8ConvertsToItsUnitsInExactlyTheirRoom)
{
    for (const Valid& c : ValidCases) {
        SCOPED_TRACE(Shown(c.Text));
        const size_t units = c.Units.size();
        EXPECT_EQ((long)units, Utf16LengthGet(c.Text));
        // The units and the terminator fit exactly; one unit less, and the call refuses
        // without writing past its room.
        for (size_t room = 0; room <= units + 1; ++room) {
            SCOPED_TRACE("room " + std::to_string(room));
            WideOut out = WideMake(c.Text, room);
            EXPECT_EQ(room == units + 1, out.Result == 1);
            EXPECT_FALSE(out.Overrun);
            if (out.Result) {
                EXPECT_EQ(Shown(c.Units), Shown(out.Units));
            }
        }
    }
}

TEST(Utf, Utf16ConvertsToItsBytesInExactlyTheirRoomAndLoneSurrogatesAreReplaced)
{
    struct Case {
        std::vector<wchar_t> Units;
        const char* Text;
        int Lost;
    };
    std::vector<Case> cases;
    for (const Valid& v : ValidCases) cases.push_back({v.Units, v.Text, 0});
    const std::vector<Case> lone = {
        {{0xD800}, Utf8Replacement, 1},                      // high, at the end
        {{0xDBFF, 0x61}, Utf8Replacement "a", 1},            // high, before another character
        {{0xDC00}, Utf8Replacement, 1},                      // low, alone
        {{0x61, 0xDFFF, 0x62}, "a" Utf8Replacement "b", 1},
        {{0xDC00, 0xD800}, Utf8Replacement Utf8Replacement, 1},  // a pair the wrong way round
        {{0xD800, 0xD800, 0xDC00}, Utf8Replacement "\xF0\x90\x80\x80", 1},
        {{0xFFFD}, Utf8Replacement, 0},                      // the replacement itself is no loss
    };
    cases.insert(cases.end(), lone.begin(), lone.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.Units));
        const size_t bytes = strlen(c.Text);
        std::vector<wchar_t> terminated(c.Units);
        terminated.push_back(0);
        EXPECT_EQ(bytes, Utf8LengthGet(terminated.data()));
        // The bytes and the terminator fit exactly; with less room the whole characters
        // that fit before the terminator, the terminator, and nothing past the room.
        std::vector<size_t> ends = CharacterEnds(c.Text);
        for (size_t room = 0; room <= bytes + 1; ++room) {
            SCOPED_TRACE("room " + std::to_string(room));
            NarrowOut out = NarrowMake(c.Units, room);
            EXPECT_EQ(room == bytes + 1, out.Result == 1);
            EXPECT_FALSE(out.Overrun);
            if (room == 0) continue;
            size_t whole = 0;
            for (size_t end : ends)
                if (end < room) whole = end;
            EXPECT_TRUE(out.Terminated);
            EXPECT_EQ(Shown(std::string(c.Text, whole).c_str()), Shown(out.Text.c_str()));
            if (out.Result) {
                EXPECT_EQ(c.Lost, out.Lost);
            }
        }
        // Back again, a text without loss gives its units.
        if (!c.Lost) {
            EXPECT_EQ(Shown(c.Units), Shown(WideMake(c.Text, c.Units.size() + 1).Units));
        }
    }
}
