/*
 * Checks how parsed page and form contents are kept and reused for one open document. A page is
 * found by its index, a form by its stream together with the scope in which its names are looked
 * up. The tests then edit a form and report the change, fill the memory budget that the kept
 * parses share, and make a page fail to parse. Pointers are compared to tell a kept parse from a
 * new one.
 */
#include "PdfLayerFixture.h"

#include "pdfl/PdfContent.h"
#include "pdfl/PdfContentCache.h"
#include "pdfl/PdfError.h"

using namespace pdfl;

namespace {

class PdfContentCacheTest : public PdfLayerTest {
protected:
    // One page drawing a form with resources of its own and one that takes the page's.
    std::unique_ptr<Document> openWithForms()
    {
        std::string im = m_builder.image(2, 2, 8, "/DeviceGray", std::string(4, 'x'));
        std::string own = m_builder.form("/Im1 Do", "<< /XObject << /Im1 " + im + " >> >>");
        // This form has no resources, so P1 and Im1 can be found only through those handed in by
        // whoever draws it.
        std::string borrowing = m_builder.form("/OC /P1 BDC /Im1 Do EMC");
        m_builder.page("<< /XObject << /Im1 " + im + " /Own " + own + " /Borrow " + borrowing +
                           " >> /Properties << /P1 << /A 1 >> >> >>",
                       "/Own Do /Borrow Do");
        return Document::open(write(m_builder, "forms.pdf"));
    }

    sldctest::PdfBuilder m_builder;
};

TEST_F(PdfContentCacheTest, EachContentIsParsedOncePerScope)
{
    auto doc = openWithForms();
    ContentCache cache(*doc);
    Content& page = cache.page(0);
    // The addresses are compared: the second call must return the kept object, not an equal one.
    EXPECT_EQ(&cache.page(0), &page);
    ASSERT_EQ(page.elements().size(), 2u);
    const Element& own = page.elements()[0];
    const Element& borrowing = page.elements()[1];

    std::shared_ptr<Content> a = cache.nested(own.xobject, own.xobject.get("Resources"), nullptr);
    EXPECT_EQ(cache.nested(own.xobject, own.xobject.get("Resources"), nullptr), a);
    ASSERT_EQ(a->elements().size(), 1u);
    EXPECT_EQ(a->elements()[0].type, kElementImage);

    // Names resolved through different enclosing resources are parses of their own.
    std::shared_ptr<Content> b1 = cache.nested(borrowing.xobject, page.resources(), &page);
    // An empty resource object and another scope: Im1 cannot be found here, so the container is
    // parsed but holds no image, while b1 holds one.
    std::shared_ptr<Content> b2 = cache.nested(borrowing.xobject, Object(), &own);
    EXPECT_NE(b1, b2);
    ASSERT_EQ(b1->elements().size(), 1u);
    ASSERT_EQ(b1->elements()[0].children.size(), 1u);
    EXPECT_TRUE(b2->elements()[0].children.empty());
    // Any parse serves a reader of the operators alone.
    std::shared_ptr<Content> any = cache.anyParse(borrowing.xobject, Object());
    EXPECT_TRUE(any == b1 || any == b2);
}

TEST_F(PdfContentCacheTest, AnEditedStreamDropsItsOtherParses)
{
    auto doc = openWithForms();
    ContentCache cache(*doc);
    Content& page = cache.page(0);
    const Element& borrowing = page.elements()[1];
    std::shared_ptr<Content> edited = cache.nested(borrowing.xobject, page.resources(), &page);
    // The third argument serves only to tell scopes apart; the cache's own address is simply one
    // that differs from the page's.
    std::shared_ptr<Content> other = cache.nested(borrowing.xobject, page.resources(), &cache);
    ASSERT_EQ(edited->elements().size(), 1u);
    // The container is the form's only element, so the image inside goes with it and nothing is
    // left.
    edited->remove(edited->elements()[0]);
    edited->writeBack();
    // Keeps the edited parse under its own scope and drops the others, whose elements describe
    // bytes that are no longer in the stream.
    cache.changed(borrowing.xobject, *edited);

    EXPECT_EQ(cache.nested(borrowing.xobject, page.resources(), &page), edited);
    std::shared_ptr<Content> again = cache.nested(borrowing.xobject, page.resources(), &cache);
    EXPECT_NE(again, other);
    EXPECT_TRUE(again->elements().empty());
    EXPECT_TRUE(other->elements().size() == 1u); // the stale parse itself is left as it was
}

// The parses kept for a run share one budget: a page that alone would be read is refused once
// the pages before it hold most of what the document's parsed contents may.
TEST_F(PdfContentCacheTest, ParsesKeptShareOneBudget)
{
    // Forty megabytes of spaces deflate to a small file but count in full once decoded. The
    // drawing operators at the end add the 14 bytes in the sizes checked below.
    const std::string spaces = sldctest::deflated(std::string(40u << 20, ' ') + "0 0 10 10 re f");
    for (int i = 0; i < 2; ++i)
        m_builder.page("", "", 200, 200, "/Contents " + m_builder.stream("<< /Filter /FlateDecode >>", spaces));
    auto doc = Document::open(write(m_builder, "large.pdf"));
    ContentCache cache(*doc);
    EXPECT_EQ(cache.page(0).bytes().size(), (40u << 20) + 14);
    try {
        cache.page(1);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), kErrorBadPageContent);
    }
    // Read without the cache, the second page has the whole budget to itself and succeeds, so its
    // size alone was not the reason for the refusal.
    EXPECT_EQ(Content::ofPage(*doc, 1)->bytes().size(), (40u << 20) + 14);
}

TEST_F(PdfContentCacheTest, APageThatCannotBeReadIsNotKept)
{
    std::string broken = m_builder.stream("<< /Filter /FlateDecode >>", "this is not deflate data");
    m_builder.page("", "", 200, 200, "/Contents " + broken);
    auto doc = Document::open(write(m_builder, "bad.pdf"));
    ContentCache cache(*doc);
    // The second attempt has to fail in the same way; a half-made entry left by the first would be
    // returned as if it were good.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            cache.page(0);
            FAIL() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), kErrorBadPageContent);
        }
    }
}

} // namespace
