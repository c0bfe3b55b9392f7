#include "ooxml/PartParses.h"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "base/RunCancellation.h"
#include "image/PictureQueue.h"
#include "ooxml/PackagePart.h"

namespace PartParses {

namespace {

// The first part for the calling thread, the others for one helper beside it.
void parseSideBySide(std::vector<CommonUtilityXML::ParsedPart*>& parts,
                     std::vector<std::unique_ptr<DOMImpl::Detached>>& parsed)
{
    auto parseRange = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            parsed[i] = DOMImpl::ParseDetached(parts[i]->bytes);
    };
    std::thread helper;
    try {
        // The helper works for the caller's run: a cancellation stops its parses too.
        helper = std::thread(
            [&parseRange, &parts](sdng::IProgress* run) {
                RunCancellation::Scope cancellation(run);
                parseRange(1, parts.size());
            },
            RunCancellation::current());
    } catch (...) {
        // No thread: the parts are parsed one after another.
        parseRange(0, parts.size());
        return;
    }
    parseRange(0, 1);
    helper.join();
}

} // namespace

std::map<sdstring, CommonUtilityXML::ParsedPart> parse(ZipCompression* archive, const std::vector<sdstring>& paths,
                                                       size_t budget)
{
    std::map<sdstring, CommonUtilityXML::ParsedPart> result;
    if (paths.size() < 2 || PictureQueue::threads() < 2)
        return result;
    for (const sdstring& path : paths) {
        if (result.count(path))
            continue;
        CommonUtilityXML::ParsedPart part;
        try {
            if (!PackagePart::exists(archive, path) || !PackagePart::extractSmall(archive, path, part.bytes))
                continue;
        } catch (...) {
            // The reader's own load meets the fault in its turn.
            continue;
        }
        if (part.bytes.size() > budget)
            continue;
        budget -= part.bytes.size();
        part.loader.reset(new DOMImpl);
        result[path] = std::move(part);
    }
    if (result.size() < 2) {
        result.clear();
        return result;
    }

    // The largest part on the calling thread, the rest beside it.
    std::vector<CommonUtilityXML::ParsedPart*> parts;
    for (auto& entry : result)
        parts.push_back(&entry.second);
    std::stable_sort(parts.begin(), parts.end(),
                     [](const CommonUtilityXML::ParsedPart* a, const CommonUtilityXML::ParsedPart* b) {
                         return a->bytes.size() > b->bytes.size();
                     });
    std::vector<std::unique_ptr<DOMImpl::Detached>> parsed(parts.size());
    parseSideBySide(parts, parsed);

    for (size_t i = 0; i < parts.size(); ++i) {
        try {
            if (parsed[i])
                parts[i]->document = parts[i]->loader->Take(*parsed[i]);
        } catch (...) {
            // Left out: the reader's own load meets the fault and says why.
        }
    }
    for (auto it = result.begin(); it != result.end();) {
        if (it->second.document)
            ++it;
        else
            it = result.erase(it);
    }
    return result;
}

} // namespace PartParses
