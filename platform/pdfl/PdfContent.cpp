/*
 * Turns the content of a page or stream into a tree of drawn elements and a flat list of text
 * operations, and writes changed content back. The decoded bytes are read first by a quick token
 * reader and, where that gives up, by qpdf's full parser; both feed the same collector, so the
 * records have one source. Element offsets point into the decoded bytes, and edits are kept as
 * byte ranges until they are written back. Writing back parses again, which ends the life of
 * earlier element references. Bytes and records are charged to a budget share as they arise.
 */
#include "pdfl/PdfContent.h"

#include "pdfl/PdfDocument.h"
#include "pdfl/detail/ContentBudget.h"
#include "pdfl/detail/LimitPipeline.h"
#include "pdfl/detail/PredictorRows.h"
#include "pdfl/detail/QpdfAccess.h"
#include "pdfl/detail/TextOperations.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>

namespace pdfl {

namespace {

// Content bytes beyond this are not parsed.
constexpr uint64_t kMaxContentBytes = 256ull * 1024 * 1024;
// Operands nested deeper than this are damage: no operator takes more than an array of arrays
// or a dictionary a few levels deep (a marked-content property list, an inline image's
// parameters).
constexpr size_t kMaxOperandDepth = 32;
// Nor is content with more damaged tokens than this read: the library keeps a complaint about
// each while it parses.
constexpr size_t kMaxDamagedTokens = 10000;
// Nor one with an operand of more tokens than this: a text array of a long line has a few
// hundred, and the parse makes an object of each.
constexpr size_t kMaxOperandTokens = 65536;
// Operators read at most the last six operands before them, so no more than this many are
// kept, besides the first (where the operator's bytes begin).
constexpr size_t kKeptOperands = 64;
// What a record of the parse takes from the budget: twice its size (its vector may have as
// much room again) and, for an element, the library objects its handles hold.
constexpr uint64_t kElementCost = 2 * sizeof(Element) + 256;
constexpr uint64_t kTextOperationCost = 2 * sizeof(TextOperation);
// Deeper marked-content nesting is kept flat.
constexpr size_t kMaxContainerDepth = 256;
// Deeper q nesting is not tracked further (Q then pops the last tracked level).
constexpr size_t kMaxStateDepth = 4096;

// Needs six numeric operands from first on, which callers establish with allNumbers. The last two,
// h and v, are the translation.
Matrix matrixOf(std::vector<QPDFObjectHandle>& operands, size_t first)
{
    Matrix m;
    double* slots[6] = {&m.a, &m.b, &m.c, &m.d, &m.h, &m.v};
    for (size_t i = 0; i < 6; ++i)
        *slots[i] = operands[first + i].getNumericValue();
    return m;
}

// Looks only at the last count operands: with 8 operands and a count of 6, those at 2 to 7 are
// tested, and surplus ones in front do not matter.
bool allNumbers(std::vector<QPDFObjectHandle>& operands, size_t count)
{
    if (operands.size() < count)
        return false;
    for (size_t i = operands.size() - count; i < operands.size(); ++i)
        if (!operands[i].isNumber())
            return false;
    return true;
}

// Receives objects in content order and keeps the graphics state needed to place elements. It
// holds references to the caller's lists and share, which must outlive it. After a broken-off
// parse it cannot be used again, since open containers and saved matrices would remain.
class ElementCollector : public QPDFObjectHandle::ParserCallbacks {
public:
    // What is recorded is taken from the share as it is recorded.
    ElementCollector(QPDFObjectHandle resources, std::vector<Element>& out, std::vector<TextOperation>& text,
                     detail::BudgetShare& share)
        : m_resources(resources), m_text(text), m_share(share)
    {
        // The bottom target is the caller's list. It is never popped, because closeContainer pops
        // only targets that openContainer pushed.
        m_targets.push_back(&out);
    }

    void handleObject(QPDFObjectHandle object, size_t offset, size_t length) override
    {
        if (m_inInline) {
            handleInline(object, offset, length);
            return;
        }
        if (!object.isOperator()) {
            // An operator's bytes begin at its first operand, so that offset is noted before older
            // operands may be dropped.
            if (m_operands.empty())
                m_operandStart = offset;
            m_operands.push_back(object);
            // At 128 operands the oldest 64 go in one step, which is cheaper than dropping one per
            // operand. m_operandStart is not touched, so the byte range still covers the dropped
            // ones.
            if (m_operands.size() >= 2 * kKeptOperands)
                m_operands.erase(m_operands.begin(), m_operands.begin() + kKeptOperands);
            return;
        }
        uint64_t begin = m_operands.empty() ? offset : m_operandStart;
        uint64_t end = offset + length;
        m_operator = object.getOperatorValue();
        handleOperator(m_operator, begin, end);
        // One TJ can add several records, so each one added by this call is charged. The operands
        // are cleared last because both steps read them.
        const size_t recorded = m_text.size();
        detail::recordTextOperation(m_operator, m_operands, m_text);
        for (size_t i = recorded; i < m_text.size(); ++i)
            m_share.take(kTextOperationCost + m_text[i].operand.size());
        m_operands.clear();
    }

    void handleEOF() override
    {
        // Containers left open end with the content.
        while (m_open.size() > 0)
            closeContainer(m_contentSize);
    }

    void contentSize(size_t size) override { m_contentSize = size; }

private:
    void handleOperator(const std::string& op, uint64_t begin, uint64_t end)
    {
        // Only the matrix is saved. It is the one part of the graphics state that elements carry.
        if (op == "q") {
            if (m_states.size() < kMaxStateDepth)
                m_states.push_back(m_ctm);
        } else if (op == "Q") {
            // A Q without a matching q is ignored and the matrix stays.
            if (!m_states.empty()) {
                m_ctm = m_states.back();
                m_states.pop_back();
            }
        } else if (op == "cm") {
            // The new matrix is applied before the current one, as cm asks. Without six numbers
            // the operator has no effect.
            if (allNumbers(m_operands, 6))
                m_ctm = matrixOf(m_operands, m_operands.size() - 6).then(m_ctm);
        } else if (op == "Do") {
            if (!m_operands.empty() && m_operands.back().isName())
                handleDo(m_operands.back().getName(), begin, end);
        } else if (op == "BI") {
            // From here until EI, handleObject sends everything to handleInline. Key and data are
            // cleared so that nothing of an earlier image leaks into this one.
            m_inInline = true;
            m_inlineBegin = begin;
            m_inlineDictionary = QPDFObjectHandle::newDictionary();
            m_inlineKey.clear();
            m_inlineData.clear();
        } else if (op == "BMC" || op == "BDC") {
            openContainer(op, begin, end);
        } else if (op == "EMC") {
            // An EMC with nothing open is ignored; closeContainer itself expects an open level.
            if (!m_open.empty())
                closeContainer(end);
        }
    }

    void handleInline(QPDFObjectHandle object, size_t offset, size_t length)
    {
        if (object.isOperator()) {
            // Other operators, such as the ID between dictionary and data, carry nothing to
            // record.
            if (object.getOperatorValue() == "EI") {
                Element e;
                e.type = kElementImage;
                e.matrix = m_ctm;
                e.inlineImage = true;
                e.inlineDictionary = ObjectAccess::wrap(m_inlineDictionary);
                e.inlineData = std::move(m_inlineData);
                // A moved-from string has an unspecified value; clearing it makes it empty for
                // certain.
                m_inlineData.clear();
                e.begin = m_inlineBegin;
                e.end = offset + length;
                add(std::move(e));
                m_inInline = false;
            }
            return;
        }
        if (object.isInlineImage()) {
            m_inlineData = object.getInlineImageValue();
            return;
        }
        // Keys and values alternate. An object that is not a name is skipped where a key is due,
        // so one stray value does not shift the pairs after it.
        if (m_inlineKey.empty()) {
            if (object.isName())
                m_inlineKey = object.getName();
        } else {
            m_inlineDictionary.replaceKey(m_inlineKey, object);
            m_inlineKey.clear();
        }
    }

    // Records an element only when the name leads to a stream in the resources. The form's own
    // content is not entered; Content::ofForm parses that.
    void handleDo(const std::string& name, uint64_t begin, uint64_t end)
    {
        QPDFObjectHandle xobjects =
            m_resources.isDictionary() ? m_resources.getKey("/XObject") : QPDFObjectHandle::newNull();
        QPDFObjectHandle xobject = xobjects.isDictionary() ? xobjects.getKey(name) : QPDFObjectHandle::newNull();
        if (!xobject.isStream())
            return;
        QPDFObjectHandle subtype = xobject.getDict().getKey("/Subtype");
        Element e;
        e.xobject = ObjectAccess::wrap(xobject);
        // Drops the leading slash. The text records keep it, so the two names differ by that
        // character.
        e.resourceName = name.substr(1);
        e.begin = begin;
        e.end = end;
        e.matrix = m_ctm;
        if (subtype.isName() && subtype.getName() == "/Image") {
            e.type = kElementImage;
        } else if (subtype.isName() && subtype.getName() == "/Form") {
            e.type = kElementForm;
            QPDFObjectHandle fm = xobject.getDict().getKey("/Matrix");
            if (fm.isArray() && fm.getArrayNItems() == 6) {
                std::vector<QPDFObjectHandle> items = fm.getArrayAsVector();
                // The form's matrix applies first and then the current one, so the element's
                // matrix leads from form space to the space of this content. A missing or odd
                // /Matrix leaves the current matrix alone.
                if (allNumbers(items, 6))
                    e.matrix = matrixOf(items, 0).then(m_ctm);
            }
        } else {
            // Covers a missing subtype as well as unknown ones.
            e.type = kElementXObject;
        }
        add(std::move(e));
    }

    void openContainer(const std::string& op, uint64_t begin, uint64_t end)
    {
        Element e;
        e.type = kElementContainer;
        e.matrix = m_ctm;
        e.begin = begin;
        // A provisional end: closeContainer moves it behind the EMC, while headerEnd stays behind
        // the opening operator.
        e.end = end;
        e.headerEnd = end;
        // BDC takes a tag and then properties, so its tag is second from the end; BMC has the tag
        // alone.
        size_t tagIndex = op == "BDC" ? 2 : 1;
        if (m_operands.size() >= tagIndex && m_operands[m_operands.size() - tagIndex].isName())
            e.tag = m_operands[m_operands.size() - tagIndex].getName().substr(1);
        if (op == "BDC" && !m_operands.empty()) {
            QPDFObjectHandle props = m_operands.back();
            // A name stands for an entry of the resources' /Properties; a dictionary written in
            // the content is used directly.
            if (props.isName() && m_resources.isDictionary()) {
                QPDFObjectHandle list = m_resources.getKey("/Properties");
                props = list.isDictionary() ? list.getKey(props.getName()) : QPDFObjectHandle::newNull();
            }
            if (props.isDictionary())
                e.properties = ObjectAccess::wrap(props);
        }
        if (m_open.size() >= kMaxContainerDepth) {
            // Too deep to keep apart: count the level so its EMC is matched, add nothing.
            m_open.push_back(nullptr);
            return;
        }
        add(std::move(e));
        // The pointer is taken after the element has moved into its list. It stays valid while the
        // container is open, because new elements then go to its children and the list that holds
        // it does not grow.
        Element* container = &m_targets.back()->back();
        m_open.push_back(container);
        m_targets.push_back(&container->children);
    }

    void closeContainer(uint64_t end)
    {
        Element* container = m_open.back();
        m_open.pop_back();
        // A null level was counted but not recorded, and it pushed no target, so only m_open is
        // popped. Elements inside it went to the deepest container that was kept.
        if (!container)
            return;
        container->end = end;
        m_targets.pop_back();
    }

    void add(Element&& e)
    {
        // Inline image data varies in size, so it is charged on top of the fixed cost.
        m_share.take(kElementCost + e.inlineData.size());
        m_targets.back()->push_back(std::move(e));
    }

    QPDFObjectHandle m_resources;
    std::vector<TextOperation>& m_text;
    detail::BudgetShare& m_share;
    std::string m_operator;
    // A stack of lists; the top one receives new elements.
    std::vector<std::vector<Element>*> m_targets;
    // Runs in step with m_targets except for null entries, which stand for levels too deep to
    // record.
    std::vector<Element*> m_open;
    std::vector<QPDFObjectHandle> m_operands;
    // Meaningful only while m_operands is not empty.
    size_t m_operandStart = 0;
    size_t m_contentSize = 0;
    Matrix m_ctm;
    // Matrices saved by q and not yet taken back by Q.
    std::vector<Matrix> m_states;
    bool m_inInline = false;
    uint64_t m_inlineBegin = 0;
    QPDFObjectHandle m_inlineDictionary;
    // The key waiting for its value; empty when a key is due.
    std::string m_inlineKey;
    std::string m_inlineData;
};

} // namespace

// Appends the records of one operator, or none when its operands do not fit. Reading from the end
// of the operands lets surplus ones in front pass. Names keep their leading slash.
void detail::recordTextOperation(const std::string& op, std::vector<QPDFObjectHandle>& operands,
                                 std::vector<TextOperation>& out)
{
    // Saves and restores are recorded at any depth; the collector's limit on saved matrices does
    // not apply here.
    if (op == "q") {
        out.push_back({TextOperation::kSave, std::string()});
    } else if (op == "Q") {
        out.push_back({TextOperation::kRestore, std::string()});
    } else if (op == "Tf") {
        // Tf takes the font's name and then its size, so the name is second from the end.
        if (operands.size() >= 2 && operands[operands.size() - 2].isName())
            out.push_back({TextOperation::kSetFont, operands[operands.size() - 2].getName()});
    } else if (op == "gs") {
        if (!operands.empty() && operands.back().isName())
            out.push_back({TextOperation::kSetState, operands.back().getName()});
    } else if (op == "Tj" || op == "'" || op == "\"") {
        // The string is last for all three; the double quote has two spacing numbers before it.
        if (!operands.empty() && operands.back().isString())
            out.push_back({TextOperation::kShow, operands.back().getStringValue()});
    } else if (op == "TJ") {
        if (!operands.empty() && operands.back().isArray()) {
            QPDFObjectHandle items = operands.back();
            const int count = items.getArrayNItems();
            // Strings of the array become separate records and the spacing numbers are left out:
            // [(A) 20 (B)] gives two.
            for (int i = 0; i < count; ++i) {
                QPDFObjectHandle item = items.getArrayItem(i);
                if (item.isString())
                    out.push_back({TextOperation::kShow, item.getStringValue()});
            }
        }
    } else if (op == "Do") {
        if (!operands.empty() && operands.back().isName())
            out.push_back({TextOperation::kDraw, operands.back().getName()});
    }
}

// The operators the element and text records read; every other one only ends its operands.
bool isReadOperator(const std::string& op)
{
    // Must name each operator that handleOperator or recordTextOperation acts on: QuickReader
    // drops the others, so one missing here would vanish on the quick path only.
    switch (op.size()) {
    case 1:
        return op[0] == 'q' || op[0] == 'Q' || op[0] == '\'' || op[0] == '"';
    case 2:
        return op == "cm" || op == "Do" || op == "BI" || op == "Tf" || op == "gs" || op == "Tj" || op == "TJ";
    case 3:
        return op == "BMC" || op == "BDC" || op == "EMC";
    default:
        return false;
    }
}

// Content made only of numbers, names, strings, flat arrays of those and operators is read
// token by token, and library objects are made only for the operands of the operators read;
// anything else (dictionaries, inline images, damage) answers false and is parsed whole.
class QuickReader {
public:
    // Both references must outlive the reader.
    QuickReader(std::string& bytes, ElementCollector& collector) : m_bytes(bytes), m_collector(collector) { }

    // Returns true once the whole content has gone through the collector. On false part of it may
    // already have been recorded, so the caller must discard the collector and the records and
    // start over, as Impl::parse does.
    bool read()
    {
        // The buffer refers to the bytes without copying them, so the string must not change while
        // this runs.
        Buffer buffer(reinterpret_cast<unsigned char*>(&m_bytes[0]), m_bytes.size());
        std::shared_ptr<InputSource> input = std::make_shared<BufferInputSource>("content", &buffer);
        QPDFTokenizer tokenizer;
        // Makes the end of the input an ordinary token, which ends the loop below.
        tokenizer.allowEOF();
        // Has to come before handleEOF, which closes open containers at this size.
        m_collector.contentSize(m_bytes.size());
        for (;;) {
            QPDFTokenizer::Token token = tokenizer.readToken(input, m_context, true);
            // The last offset is where the token just read begins.
            const size_t offset = static_cast<size_t>(input->getLastOffset());
            const QPDFTokenizer::token_type_e type = token.getType();
            if (type == QPDFTokenizer::tt_eof) {
                m_collector.handleEOF();
                return true;
            }
            if (type == QPDFTokenizer::tt_word) {
                const std::string& op = token.getValue();
                // Finding the end of inline image data is left to the full parser.
                if (op == "BI")
                    return false;
                if (isReadOperator(op)) {
                    // Operands become library objects only now that the operator is known to need
                    // them; for path and colour operators none are made.
                    for (size_t i = 0; i < m_count; ++i)
                        m_collector.handleObject(make(m_operands[i]), m_operands[i].offset, m_operands[i].length);
                    m_collector.handleObject(QPDFObjectHandle::newOperator(op), offset,
                                             static_cast<size_t>(input->tell()) - offset);
                }
                // Only the count is reset. The slots keep their strings and vectors, whose memory
                // the next operands use again.
                m_count = 0;
                continue;
            }
            // The first operand and the last ones are kept.
            if (m_count == 2 * kKeptOperands) {
                // Slot 0 stays because its offset is where the operator begins. With 128 operands,
                // those at 65 to 127 move to 1 to 63 and the older ones go behind them, leaving 64
                // in use. Rotating instead of erasing keeps the slots' memory.
                std::rotate(m_operands.begin() + 1, m_operands.begin() + 1 + kKeptOperands,
                            m_operands.begin() + m_count);
                m_count -= kKeptOperands;
            }
            if (m_count == m_operands.size())
                m_operands.emplace_back();
            Operand& operand = m_operands[m_count];
            operand.offset = offset;
            operand.items = 0;
            if (type == QPDFTokenizer::tt_array_open) {
                operand.type = type;
                for (;;) {
                    QPDFTokenizer::Token item = tokenizer.readToken(input, m_context, true);
                    if (item.getType() == QPDFTokenizer::tt_array_close)
                        break;
                    // A nested array, a dictionary or the end of the content inside an array ends
                    // the quick path.
                    if (!isScalar(item))
                        return false;
                    // Thrown at once and not left to the full parse, which sets the same limit on
                    // operand tokens.
                    if (operand.items == kMaxOperandTokens)
                        throw Error(kErrorBadPageContent, "a content operand longer than any operator takes");
                    // The vectors may be longer than this array because an earlier operand used
                    // the slot; items says how many entries count.
                    if (operand.items == operand.itemTypes.size()) {
                        operand.itemTypes.emplace_back();
                        operand.itemValues.emplace_back();
                    }
                    operand.itemTypes[operand.items] = item.getType();
                    operand.itemValues[operand.items] = item.getValue();
                    ++operand.items;
                }
            } else if (isScalar(token)) {
                operand.type = type;
                operand.value = token.getValue();
            } else {
                return false;
            }
            // Measured after the closing bracket, so an array's length covers all of it.
            operand.length = static_cast<size_t>(input->tell()) - offset;
            ++m_count;
        }
    }

private:
    // A scalar uses value; an array uses the first items entries of the two parallel vectors.
    struct Operand {
        QPDFTokenizer::token_type_e type = QPDFTokenizer::tt_null;
        std::string value;
        size_t offset = 0, length = 0;
        size_t items = 0;
        std::vector<QPDFTokenizer::token_type_e> itemTypes;
        std::vector<std::string> itemValues;
    };

    static bool isScalar(const QPDFTokenizer::Token& token)
    {
        switch (token.getType()) {
        case QPDFTokenizer::tt_integer:
            // Numbers past 64 bits are the whole parse's to refuse.
            return token.getValue().size() <= 18;
        case QPDFTokenizer::tt_real:
        case QPDFTokenizer::tt_name:
        case QPDFTokenizer::tt_string:
        case QPDFTokenizer::tt_bool:
        case QPDFTokenizer::tt_null:
            return true;
        default:
            return false;
        }
    }

    // Expects a type that isScalar accepts; null is what remains for the default case.
    static QPDFObjectHandle scalar(QPDFTokenizer::token_type_e type, const std::string& value)
    {
        switch (type) {
        case QPDFTokenizer::tt_integer:
            return QPDFObjectHandle::newInteger(QUtil::string_to_ll(value.c_str()));
        case QPDFTokenizer::tt_real:
            return QPDFObjectHandle::newReal(value);
        case QPDFTokenizer::tt_name:
            return QPDFObjectHandle::newName(value);
        case QPDFTokenizer::tt_string:
            return QPDFObjectHandle::newString(value);
        case QPDFTokenizer::tt_bool:
            return QPDFObjectHandle::newBool(value == "true");
        default:
            return QPDFObjectHandle::newNull();
        }
    }

    static QPDFObjectHandle make(const Operand& operand)
    {
        // Array items are scalars by now, so one level of appending is enough.
        if (operand.type != QPDFTokenizer::tt_array_open)
            return scalar(operand.type, operand.value);
        QPDFObjectHandle array = QPDFObjectHandle::newArray();
        for (size_t i = 0; i < operand.items; ++i)
            array.appendItem(scalar(operand.itemTypes[i], operand.itemValues[i]));
        return array;
    }

    std::string& m_bytes;
    ElementCollector& m_collector;
    const std::string m_context = "content";
    std::vector<Operand> m_operands;
    // Slots in use; m_operands may hold more from earlier operators.
    size_t m_count = 0;
};

struct Content::Impl {
    // Not owned: the document must outlive the content.
    Document* document = nullptr;
    // The bytes and the records of the parse, taken from the document's budget.
    std::unique_ptr<detail::BudgetShare> share;
    QPDFObjectHandle owner; // the page dictionary or the stream
    // Decides how writeBack stores the result: as a new stream of the page or in the stream
    // itself.
    bool isPage = false;
    std::string bytes;
    Object resources;
    std::vector<Element> elements;
    std::vector<TextOperation> text;
    // Replaces the half-open range from begin to end, counted in the bytes before any edit.
    struct Edit {
        uint64_t begin, end;
        std::string bytes;
    };
    std::vector<Edit> edits;

    // Takes the bytes from the budget, then what the parse records as it records it.
    void parse()
    {
        // writeBack parses again, so the charges of the previous parse are returned first;
        // otherwise they would count twice.
        share->giveBackAll();
        share->take(bytes.size());
        {
            // The block ends this collector before the lists are cleared, since it holds pointers
            // into them.
            ElementCollector collector(ObjectAccess::handle(resources), elements, text, *share);
            if (QuickReader(bytes, collector).read())
                return;
        }
        // Undoes what the quick reader recorded before it gave up, both the records and their
        // charges, so that the full parse starts from nothing.
        elements.clear();
        text.clear();
        share->giveBackAll();
        share->take(bytes.size());
        refuseMalformed(bytes);
        // While it runs, the library's parse holds three more copies of the bytes: the stream
        // made of them and its own decoded copy, twice over.
        const uint64_t copies = 3 * static_cast<uint64_t>(bytes.size());
        share->take(copies);
        QPDF& q = DocumentAccess::qpdf(*document);
        // Parsed from a copy of the bytes, so that every offset is one into them.
        QPDFObjectHandle holder = QPDFObjectHandle::newStream(&q, bytes);
        // A new collector, because the first one may have stopped with containers open or matrices
        // saved.
        ElementCollector collector(ObjectAccess::handle(resources), elements, text, *share);
        // Runs after success and after failure alike, so a refused content leaves neither its copy
        // nor the charge for it behind.
        auto settle = [&] {
            // The parser's complaints about the content are no concern of the file's objects,
            // and the copy stays in the document, unreferenced, without its bytes.
            DocumentAccess::absorbWarnings(*document);
            holder.replaceStreamData(std::string(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
            share->giveBack(copies);
        };
        try {
            QPDFObjectHandle::parseContentStream(holder, &collector);
        } catch (...) {
            settle();
            throw;
        }
        settle();
    }

    // Refuses content whose operands nest deeper than any operator takes, or that is mostly
    // damage, before the library's parser makes an object (and a complaint) of each token.
    static void refuseMalformed(std::string& bytes)
    {
        Buffer buffer(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size());
        std::shared_ptr<InputSource> input = std::make_shared<BufferInputSource>("content", &buffer);
        QPDFTokenizer tokenizer;
        tokenizer.allowEOF();
        const std::string context = "content";
        size_t depth = 0;
        size_t damaged = 0;
        // Counts tokens within the current outermost array or dictionary.
        size_t operandTokens = 0;
        for (;;) {
            QPDFTokenizer::Token token = tokenizer.readToken(input, context, true);
            // The opening token itself is not counted, as the depth is still 0 when it is read.
            if (depth > 0 && ++operandTokens > kMaxOperandTokens)
                throw Error(kErrorBadPageContent, "a content operand longer than any operator takes");
            if (depth == 0)
                operandTokens = 0;
            switch (token.getType()) {
            case QPDFTokenizer::tt_eof:
                return;
            case QPDFTokenizer::tt_array_open:
            case QPDFTokenizer::tt_dict_open:
                // Arrays and dictionaries share one depth, so the 33rd open level of either kind
                // is refused.
                if (++depth > kMaxOperandDepth)
                    throw Error(kErrorBadPageContent, "content operands nested deeper than any operator takes");
                break;
            case QPDFTokenizer::tt_array_close:
            case QPDFTokenizer::tt_dict_close:
                // A closing token without an opening one counts as damage and leaves the depth at
                // 0; the unsigned counter would wrap otherwise.
                if (depth > 0)
                    --depth;
                else
                    ++damaged;
                break;
            case QPDFTokenizer::tt_word:
                // The image data after ID is skipped as the parser skips it.
                if (token.getValue() == "ID") {
                    char ch;
                    // One byte separates ID from the data. The tokenizer is then told to take
                    // everything up to the end of the image as one token, so image bytes are not
                    // counted as damage.
                    input->read(&ch, 1);
                    tokenizer.expectInlineImage(input);
                    tokenizer.readToken(input, context, true);
                }
                break;
            case QPDFTokenizer::tt_bad:
            case QPDFTokenizer::tt_brace_open:
            case QPDFTokenizer::tt_brace_close:
                ++damaged;
                break;
            default:
                // Some tokens are usable but carry a complaint; they count as well.
                if (!token.getErrorMessage().empty())
                    ++damaged;
                break;
            }
            if (damaged > kMaxDamagedTokens)
                throw Error(kErrorBadPageContent, "content made mostly of damaged tokens");
        }
    }
};

Content::Content() : m_impl(new Impl) { }
Content::~Content() = default;

namespace {

// The decoded bytes, refused once they pass the layer's limit or what the budget has left.
template <class Pipe>
std::string collect(Pipe pipe, const detail::BudgetShare& share)
{
    // The smaller of the fixed limit and the remaining budget stops decoding early, so a small
    // stream that expands enormously does not fill memory first. The bytes are charged later, in
    // parse().
    LimitPipeline sink(std::min(kMaxContentBytes, share.left()));
    try {
        pipe(&sink);
    } catch (const LimitPipeline::LimitReached&) {
        throw Error(kErrorBadPageContent, "content too large");
    }
    return sink.take();
}

// Passes bytes on and remembers the last one.
class LastByte : public Pipeline {
public:
    explicit LastByte(Pipeline* next) : Pipeline("pdfl last byte", next) { }
    void write(unsigned char const* data, size_t len) override
    {
        // An empty write leaves the remembered byte as it is.
        if (len > 0)
            m_last = data[len - 1];
        getNext()->write(data, len);
    }
    // Not passed on: each stream's decoding finishes its own pipeline, while the sink has to stay
    // open for the streams that follow.
    void finish() override { }
    unsigned char last() const { return m_last; }

private:
    // Remains 0 for an empty stream, which therefore counts as not ending in a line end.
    unsigned char m_last = 0;
};

// A page's content streams joined as the library joins them (a line end after each that does
// not end with one), decoded straight into the sink: the library's own join holds all of the
// decoded content, and a copy of it, before the sink sees a byte.
void pipePageContents(QPDFObjectHandle page, Pipeline* sink)
{
    QPDFObjectHandle contents = page.getKey("/Contents");
    std::vector<QPDFObjectHandle> streams;
    // Array items that are not streams are skipped, and a page without contents yields no bytes.
    if (contents.isArray()) {
        for (QPDFObjectHandle& item : contents.aitems())
            if (item.isStream())
                streams.push_back(item);
    } else if (contents.isStream()) {
        streams.push_back(contents);
    }
    bool lineEnd = false;
    for (QPDFObjectHandle& stream : streams) {
        // Keeps the tokens of two streams apart: "1 0" followed by "0 RG" would otherwise run
        // together as "1 00 RG". It is written before the next stream, so none follows the last.
        if (lineEnd)
            sink->write(reinterpret_cast<const unsigned char*>("\n"), 1);
        // Checked before any of this stream is decoded, since a predictor works on whole rows.
        detail::refuseLongPredictorRows(stream.getDict(), detail::kMaxPredictorRowBytes, kErrorBadPageContent);
        LastByte last(sink);
        if (!stream.pipeStreamData(&last, 0, qpdf_dl_specialized))
            throw Error(kErrorBadPageContent, "errors while decoding content stream");
        lineEnd = last.last() != '\n';
    }
}

} // namespace

std::unique_ptr<Content> Content::ofPage(Document& document, int pageIndex)
{
    // Charges the budget belonging to the document; ContentAccess::ofPage lets a caller pass
    // another one.
    return detail::ContentAccess::ofPage(document, pageIndex, detail::ContentBudget::forDocument(document));
}

std::unique_ptr<Content> Content::ofForm(Document& document, const Object& form, const Object& enclosingResources)
{
    Object resources = form.get("Resources");
    // A form's own resources win as a whole and are not merged; the enclosing ones serve only when
    // it has none.
    return ofStream(document, form, resources.isDictionary() ? resources : enclosingResources);
}

std::unique_ptr<Content> Content::ofStream(Document& document, const Object& stream, const Object& resources)
{
    return detail::ContentAccess::ofStream(document, stream, resources, detail::ContentBudget::forDocument(document));
}

std::unique_ptr<Content> detail::ContentAccess::ofPage(Document& document, int pageIndex,
                                                       std::shared_ptr<ContentBudget> budget)
{
    Object page = document.page(pageIndex);
    std::unique_ptr<Content> content(new Content);
    Content::Impl& impl = *content->m_impl;
    impl.document = &document;
    impl.isPage = true;
    // Set before any decoding, because both collect() and parse() use the share.
    impl.share.reset(new BudgetShare(std::move(budget)));
    guard(
        [&] {
            impl.owner = ObjectAccess::handle(page);
            QPDFPageObjectHelper helper(impl.owner);
            // Resources may be inherited from the page tree, which the helper follows; a plain key
            // lookup on the page would miss them.
            impl.resources = ObjectAccess::wrap(helper.getAttribute("/Resources", false));
            impl.bytes = collect([&](Pipeline* p) { pipePageContents(impl.owner, p); }, *impl.share);
            impl.parse();
        },
        kErrorBadPageContent);
    return content;
}

std::unique_ptr<Content> detail::ContentAccess::ofStream(Document& document, const Object& stream,
                                                         const Object& resources, std::shared_ptr<ContentBudget> budget)
{
    std::unique_ptr<Content> content(new Content);
    Content::Impl& impl = *content->m_impl;
    impl.document = &document;
    impl.resources = resources;
    impl.share.reset(new BudgetShare(std::move(budget)));
    guard(
        [&] {
            // The stream itself is the owner, so writeBack changes it wherever it is used.
            impl.owner = ObjectAccess::handle(stream);
            if (!impl.owner.isStream())
                throw Error(kErrorBadPageContent, "content is not a stream");
            detail::refuseLongPredictorRows(impl.owner.getDict(), detail::kMaxPredictorRowBytes, kErrorBadPageContent);
            impl.bytes = collect(
                [&](Pipeline* p) {
                    // The two flags at the end suppress warnings and say that no retry follows; a
                    // failed decode is reported by the exception below.
                    if (!impl.owner.pipeStreamData(p, nullptr, 0, qpdf_dl_generalized, true, false))
                        throw Error(kErrorBadPageContent, "content stream cannot be decoded");
                },
                *impl.share);
            impl.parse();
        },
        kErrorBadPageContent);
    return content;
}

// References into this list hold until writeBack, which clears and refills it.
const std::vector<Element>& Content::elements() const
{
    return m_impl->elements;
}
const std::vector<TextOperation>& Content::textOperations() const
{
    return m_impl->text;
}
const Object& Content::resources() const
{
    return m_impl->resources;
}
const std::string& Content::bytes() const
{
    return m_impl->bytes;
}

// Notes the edit without touching the bytes, so the offsets of other elements stay valid and edits
// can come in any order. The element must come from the current parse.
void Content::replace(const Element& element, const std::string& bytes)
{
    if (element.begin > element.end || element.end > m_impl->bytes.size())
        throw Error(kErrorGeneral, "element outside its content");
    // Ranges may touch but not overlap: 10 to 20 and 20 to 30 are accepted, 10 to 21 and 20 to 30
    // are not. A container's range includes its children, so it cannot be replaced along with one
    // of them.
    for (const Impl::Edit& e : m_impl->edits)
        if (element.begin < e.end && e.begin < element.end)
            throw Error(kErrorGeneral, "overlapping content edits");
    m_impl->edits.push_back({element.begin, element.end, bytes});
}

bool Content::changed() const
{
    return !m_impl->edits.empty();
}

std::string Content::editedBytes() const
{
    std::vector<Impl::Edit> edits = m_impl->edits;
    // Edits are kept in the order they were made, so a copy is sorted by position. As they do not
    // overlap, each begins at or after the end of the one before, and e.begin - at cannot go below
    // zero.
    std::sort(edits.begin(), edits.end(), [](const Impl::Edit& a, const Impl::Edit& b) { return a.begin < b.begin; });
    std::string out;
    uint64_t at = 0;
    for (const Impl::Edit& e : edits) {
        // Copies the stretch between two edits: for "abcdef" with 2 to 4 replaced by "X" the
        // result is "ab", "X" and then "ef" from the append after the loop.
        out.append(m_impl->bytes, static_cast<size_t>(at), static_cast<size_t>(e.begin - at));
        out += e.bytes;
        at = e.end;
    }
    out.append(m_impl->bytes, static_cast<size_t>(at), std::string::npos);
    return out;
}

void Content::writeBack()
{
    std::string bytes = editedBytes();
    guard([&] {
        if (m_impl->isPage) {
            QPDF& q = DocumentAccess::qpdf(*m_impl->document);
            // One new stream takes the place of all the page's content streams, so streams shared
            // with other pages are not altered.
            m_impl->owner.replaceKey("/Contents", QPDFObjectHandle::newStream(&q, bytes));
        } else {
            // The null filter and parameters say that the new data is not encoded; the old filter
            // entries would no longer match it.
            m_impl->owner.replaceStreamData(bytes, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        }
    });
    m_impl->bytes = bytes;
    // Edits count in the old bytes and must not be applied again to the new ones. The lists are
    // emptied because parse() appends to them, and parsing again gives elements whose offsets fit
    // the new bytes.
    m_impl->edits.clear();
    m_impl->elements.clear();
    m_impl->text.clear();
    m_impl->parse();
}

} // namespace pdfl
