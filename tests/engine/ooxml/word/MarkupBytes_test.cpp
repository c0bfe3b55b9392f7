// What the bytes of a part tell without parsing: only parts read as UTF-8, US-ASCII or
// ISO-8859-1 can be told to lack a name.
#include <gtest/gtest.h>

#include <string>

#include "WordFixtures.h"
#include "ooxml/word/MarkupBytes.h"

namespace w = sldctest::word;

// A false answer promises that the name is absent, which takes both a readable encoding and a
// search that finds nothing. A true answer says just that absence can't be shown, so rows with an
// unreadable or broken declaration expect true although their text lacks the name.
TEST(MarkupBytes, ANameIsMissingOnlyFromBytesThatSpellNamesOut)
{
    // The two texts differ in the element inside the run. The name stands behind the prefix "mc:",
    // while the call passes the bare "AlternateContent", so the search has to match without the
    // prefix.
    const std::string with = "<w:r><mc:AlternateContent/></w:r>";
    const std::string without = "<w:r><w:t>plain</w:t></w:r>";
    // The bytes are a std::string because UTF-16 text of plain letters holds zero bytes, which
    // would end a C string early. substr(2) on such a part cuts off its two-byte order mark.
    struct Case {
        const char* what;
        std::string bytes;
        bool mayHold;
    } cases[] = {
        {"no declaration, name present", with, true},
        {"no declaration, name absent", without, false},
        {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>" + without, false},
        {"declaration without encoding", "<?xml version=\"1.0\"?>" + without, false},
        {"single quotes and spaces", "<?xml version='1.0' encoding = 'utf-8'?>" + without, false},
        {"byte order mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + without, false},
        {"byte order mark, name present", "\xEF\xBB\xBF" + with, true},
        {"US-ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>" + without, false},
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>" + without, false},
        {"ISO-8859-1, name present", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + with, true},
        {"UTF-16 declared over single bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + without, true},
        {"UTF-7 could hide letters", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>" + without, true},
        {"another single-byte encoding", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + without, true},
        {"encoding without value", "<?xml version=\"1.0\" encoding?>" + without, true},
        {"unclosed declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"" + without, true},
        {"UTF-16 with byte order mark", w::utf16Part("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + without), true},
        {"UTF-16 without byte order mark", w::utf16Part(without).substr(2), true},
        {"EBCDIC", std::string("\x4C\x6F\xA7\x94", 4) + without, true},
        {"leading space", " " + without, true},
        {"empty", "", true},
        {"a lone '<'", "<", true},
    };
    // The rows are independent, so a mismatch is reported with its label and the loop goes on.
    for (const Case& c : cases)
        EXPECT_EQ(MarkupBytes::mayHoldName(c.bytes, "AlternateContent"), c.mayHold) << c.what;
}
