/*
 * Checks which commands the menu offers for a selection of files, and how items are found and
 * removed by tag. commandsOf() flattens a menu into one comma-separated string, so a single
 * comparison covers both the set of commands and their order. A table of selections feeds the
 * parameterised test, while the tag search works on a hand-made item tree and needs no files.
 */
#include <gtest/gtest.h>

#include "ExtensionFixture.h"
#include "MenuBuilder.h"

namespace {

using sdfinder::FinderMenuItem;
using sdfinder::MenuBuilder;

const char* const kAll =
    "add,optimize-and-email,optimize-and-zip,create-copies,backup-and-replace,replace,view-details";
const char* const kAllButDetails = "add,optimize-and-email,optimize-and-zip,create-copies,backup-and-replace,replace";

// Walks depth first. An item with a submenu stands for its children, and its own command is left
// out: add followed by a parent of replace and view-details gives add,replace,view-details. A
// submenu that yields nothing adds no comma.
std::string commandsOf(const std::vector<FinderMenuItem>& items)
{
    std::string out;
    for (const FinderMenuItem& item : items) {
        if (!item.submenu.empty()) {
            const std::string inner = commandsOf(item.submenu);
            if (!inner.empty())
                out += (out.empty() ? "" : ",") + inner;
            continue;
        }
        out += (out.empty() ? "" : ",") + std::string(sdfinder::commandName(item.command));
    }
    return out;
}

struct MenuCase {
    const char* name;
    std::vector<const char*> items; // names in the served folder; "DIR:" for a folder
    const char* commands; // nullptr: no menu at all
};

class MenuBuilderTest : public ::testing::TestWithParam<MenuCase> { };

TEST_P(MenuBuilderTest, OffersTheCommandsOfTheSelection)
{
    sldctest::ServedFolders folders;
    QStringList paths;
    for (const char* item : GetParam().items) {
        const std::string name = item;
        // A "DIR:" entry only yields a path, DIR:folder giving served()/folder; other names go
        // through document().
        if (name.rfind("DIR:", 0) == 0)
            paths << QString::fromStdString(folders.served() + "/" + name.substr(4));
        else
            paths << QString::fromStdString(folders.document(name));
    }
    const std::optional<sdfinder::FinderMenu> menu = MenuBuilder().menuForUrls(paths);
    // No menu and a menu without commands are different results, hence nullptr and not an empty
    // string.
    if (!GetParam().commands) {
        EXPECT_FALSE(menu.has_value());
        return;
    }
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(commandsOf(menu->items), GetParam().commands);
}

// In these cases view-details appears only for a single pptx or pdf, in either letter case. A
// folder beside a document removes the whole menu, yet an empty selection still gets one.
INSTANTIATE_TEST_SUITE_P(Selections, MenuBuilderTest,
                         ::testing::Values(MenuCase{"one_presentation", {"deck.pptx"}, kAll},
                                           MenuCase{"capital_extension", {"DECK.PPTX"}, kAll},
                                           MenuCase{"one_pdf", {"paper.pdf"}, kAll},
                                           MenuCase{"one_picture", {"photo.jpg"}, kAllButDetails},
                                           MenuCase{"old_presentation", {"old.ppt"}, kAllButDetails},
                                           MenuCase{"two_documents", {"a.docx", "b.xlsx"}, kAllButDetails},
                                           MenuCase{"document_and_folder", {"a.docx", "DIR:folder"}, nullptr},
                                           MenuCase{"folder_named_like_a_document", {"DIR:folder.pptx"}, nullptr},
                                           MenuCase{"unsupported_type", {"notes.txt"}, nullptr},
                                           MenuCase{"no_extension", {"README"}, nullptr},
                                           MenuCase{"nothing_selected", {}, kAllButDetails}),
                         [](const auto& info) { return std::string(info.param.name); });

// Tag 5 sits on the second child of items[0] and on items[1]. The first removal takes the child
// and leaves one in the submenu, the second takes items[1], and the third finds nothing and
// returns false. The other items must not carry tag 5 by default.
TEST(MenuBuilderSearch, FindsAndRemovesTheFirstItemWithTheTagSubmenusFirst)
{
    std::vector<FinderMenuItem> items(3);
    items[0].submenu.resize(2);
    items[0].submenu[1].tag = 5;
    items[0].submenu[1].title = "inner";
    items[1].tag = 5;
    items[1].title = "outer";
    ASSERT_NE(MenuBuilder::menuItemWithTag(5, items), nullptr);
    EXPECT_EQ(MenuBuilder::menuItemWithTag(5, items)->title, QStringLiteral("inner"));
    EXPECT_TRUE(MenuBuilder::removeItemWithTag(5, items));
    EXPECT_EQ(items[0].submenu.size(), 1u);
    EXPECT_EQ(MenuBuilder::menuItemWithTag(5, items)->title, QStringLiteral("outer"));
    EXPECT_TRUE(MenuBuilder::removeItemWithTag(5, items));
    EXPECT_FALSE(MenuBuilder::removeItemWithTag(5, items));
    EXPECT_EQ(MenuBuilder::menuItemWithTag(5, items), nullptr);
}

} // namespace
