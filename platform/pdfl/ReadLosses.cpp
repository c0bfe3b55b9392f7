#include "pdfl/detail/ReadLosses.h"

#include "pdfl/detail/QpdfAccess.h"

#include <cctype>
#include <cstdlib>

namespace pdfl {
namespace detail {

namespace {

struct LossMessage {
    const char* fragment;
    // The loss can be in any object of an object stream, not only the one named.
    bool anyObject;
};

// What the library says when it reads an object as something the file does not hold.
const LossMessage kLossMessages[] = {
    // The object parser.
    {"treating unexpected brace token as null", false},
    {"treating unexpected array close token as null", false},
    {"unexpected dictionary close token", false},
    {"ignoring excessively deeply nested data structure", false},
    {"unknown token while reading object; treating as string", false},
    {"treating unknown token type as null while reading object", false},
    {"too many errors; giving up on reading object", false},
    {"parse error while reading object", false},
    {"unexpected EOF", false},
    {"expected dictionary key but found non-name object", false},
    {"dictionary ended prematurely", false},
    {"dictionary has duplicated key", false},
    // The tokenizer: a bad token becomes null.
    {"unexpected )", false},
    {"unexpected >", false},
    {"in hexstring", false},
    {"null character not allowed in name token", false},
    {"EOF while reading token", false},
    // Objects and their streams.
    {"unable to recover stream data", false},
    {"not found in file after regenerating cross reference table", false},
    {"loop detected resolving object", false},
    {"error reading object", false},
    {"has unexpected xref entry type", false},
    {"EOF after endobj", false},
    {"object with ID 0", false},
    {"is not a stream", true},
    {"has incorrect keys", true},
    {"expected integer in object stream header", true},
    {"object stream claims to contain itself", true},
    {"object id is invalid", true},
    {"offset is invalid", true},
};

// An object whose number and generation are not where the cross-reference table says: a
// loss unless the table is then rebuilt and the object found.
bool misplacedObject(const std::string& message)
{
    return message.compare(0, 9, "expected ") == 0 && message.size() > 13 &&
           message.compare(message.size() - 4, 4, " obj") == 0;
}

bool fromFile(const QPDFExc& warning, const std::string& path)
{
    // Objects of object streams are reported as "<file> object stream N".
    const std::string& name = warning.getFilename();
    return name.compare(0, path.size(), path) == 0 &&
           (name.size() == path.size() || name.compare(path.size(), 15, " object stream ") == 0);
}

// The first "object N G" (or "object N/G") of the text; false when there is none.
bool objectNamed(const std::string& text, int& object, int& generation)
{
    for (size_t at = text.find("object "); at != std::string::npos; at = text.find("object ", at + 1)) {
        const char* p = text.c_str() + at + 7;
        char* end = nullptr;
        const long number = std::strtol(p, &end, 10);
        if (end == p || number <= 0 || (*end != ' ' && *end != '/') ||
            !std::isdigit(static_cast<unsigned char>(end[1])))
            continue;
        object = static_cast<int>(number);
        generation = static_cast<int>(std::strtol(end + 1, nullptr, 10));
        return true;
    }
    return false;
}

} // namespace

std::vector<ReadLoss> readLosses(const std::vector<QPDFExc>& warnings, const std::string& path)
{
    std::vector<ReadLoss> losses;
    for (size_t i = 0; i < warnings.size(); ++i) {
        const QPDFExc& warning = warnings[i];
        const std::string& message = warning.getMessageDetail();
        // The library reports a rebuilt cross-reference table as "file is damaged", the
        // failure that caused it, then "Attempting to reconstruct...": that failure is the
        // trigger of a repair, not a loss; what is still missing afterwards is reported anew.
        if (message == "file is damaged" && i + 2 < warnings.size() &&
            warnings[i + 2].getMessageDetail() == "Attempting to reconstruct cross-reference table") {
            i += 2;
            continue;
        }
        if (!fromFile(warning, path) || warning.getErrorCode() != qpdf_e_damaged_pdf)
            continue;
        const LossMessage* kind = nullptr;
        for (const LossMessage& m : kLossMessages)
            if (message.find(m.fragment) != std::string::npos) {
                kind = &m;
                break;
            }
        if (!kind && !misplacedObject(message))
            continue;
        ReadLoss loss;
        const std::string& where = warning.getObject();
        loss.text = (where.empty() ? std::string() : where + ": ") + message;
        if (!(kind && kind->anyObject) && !objectNamed(where, loss.object, loss.generation))
            objectNamed(message, loss.object, loss.generation);
        losses.push_back(loss);
    }
    return losses;
}

} // namespace detail
} // namespace pdfl
