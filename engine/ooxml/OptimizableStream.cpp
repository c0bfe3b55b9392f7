/*
 * Holds what the package streams have in common: their pictures and nested streams, kept in one
 * optimizer, and the map of renamed entries. Nested decides whether an embedded package is new,
 * and NestedStream picks a maker by package type, registers the stream and reads it. Optimize and
 * Plan both run the BeforeOptimize hook first and wrap the settings when flattening is disabled.
 * UpdateRels belongs after the renames, since it works from the map they fill.
 */
#include "ooxml/OptimizableStream.h"

#include <memory>

#include "base/Exception.h"
#include "base/Stream.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/OXMLPicInfo.h"
#include "ooxml/Relationships.h"

namespace {

std::map<ISettings::OfficeType, NestedStreamMaker>& makers()
{
    // Built on first use, so a maker can be registered during static initialisation, whatever the
    // order of the source files.
    static std::map<ISettings::OfficeType, NestedStreamMaker> registry;
    return registry;
}

// The package goes back unchanged: its optimised file is its extracted copy.
void keepUnchanged(const NestedInfo& info)
{
    if (!info.m_extracted || !info.m_optimized)
        return;
    FileInputStream in(info.m_extracted->name());
    FileOutputStream out(info.m_optimized->name(), false);
    copyBytes(in, out);
    out.close();
    in.close();
}

} // namespace

OptimizableStream::OptimizableStream() = default;

OptimizableStream::~OptimizableStream()
{
    m_renameMap.clear();
}

void OptimizableStream::SetNestedStreamMaker(ISettings::OfficeType officeType, NestedStreamMaker maker)
{
    if (maker)
        makers()[officeType] = std::move(maker);
    else
        makers().erase(officeType);
}

int OptimizableStream::AddOptimizable(IOptimizableImage* picture)
{
    return m_optimizer.AddOptimizable(picture);
}

IOptimizableImage* OptimizableStream::GetOptimizable(int index) const
{
    return m_optimizer.GetOptimizable(index);
}

void OptimizableStream::Nested(const NestedInfo& info, const sdstring& packagePath, sdng::IProgress* progress,
                               const SettingsMap& settingsMap)
{
    // A package that two elements point at (an object and its fallback) is read, optimised
    // and written once; its entry gets that one result, as it would from either.
    auto met = info.m_path.empty() ? m_nestedByPath.end() : m_nestedByPath.find(info.m_path);
    // A package left unchanged is remembered too and is not copied again. Nothing is written to
    // the optimised file of a repeated record here. Records without a path never match and are
    // each handled on their own.
    if (met != m_nestedByPath.end()) {
        if (met->second != kLeftUnchanged)
            m_optimizer.RepeatNested(met->second);
        return;
    }
    size_t index = NestedStream(info, packagePath, progress, settingsMap);
    if (!info.m_path.empty())
        m_nestedByPath.emplace(info.m_path, index);
}

size_t OptimizableStream::NestedStream(const NestedInfo& info, const sdstring& packagePath, sdng::IProgress* progress,
                                       const SettingsMap& settingsMap)
{
    ISettings::OfficeType officeType;
    switch (OOXMLUtils::OptimizableType(packagePath)) {
    case sldcengine::PACKAGE_WORD:
        officeType = ISettings::Word;
        break;
    case sldcengine::PACKAGE_PRESENTATION:
        officeType = ISettings::PowerPoint;
        break;
    case sldcengine::PACKAGE_SPREADSHEET:
        officeType = ISettings::Excel;
        break;
    default:
        keepUnchanged(info);
        return kLeftUnchanged;
    }
    auto maker = makers().find(officeType);
    // A file's own stream has depth 0, so streams are made at depths 1, 2 and 3; a package found
    // inside the one at depth 3 is copied through.
    if (m_nestingDepth >= kMaxNestingDepth || maker == makers().end() || !info.m_extracted || !info.m_optimized) {
        keepUnchanged(info);
        return kLeftUnchanged;
    }
    const ISettings* settings = settingsMap.at(officeType);
    std::unique_ptr<OptimizableStream> stream(
        maker->second(info.m_extracted->name(), info.m_optimized->name(), officeType, settingsMap, progress, false));
    if (!stream) {
        keepUnchanged(info);
        return kLeftUnchanged;
    }
    // Must precede Read, which may meet further packages and compare this depth with the limit.
    stream->SetNestingDepth(m_nestingDepth + 1);
    // Kept because release() empties the smart pointer before the stream is read.
    OptimizableStream* nested = stream.get();
    size_t index = m_optimizer.Nested(stream.release(), settings);
    nested->Read();
    return index;
}

bool OptimizableStream::Optimize(const ISettings* settings, sdng::IProgress* progress)
{
    BeforeOptimize();
    if (IsFlatteningDisabled() && settings) {
        // The adapter may live on the stack because the optimisation runs inside this call; Plan
        // puts its adapter into the plan, which outlasts the call.
        NoOXMLFlatteningAdapter adapter(*settings);
        return m_optimizer.Optimize(&adapter, progress);
    }
    return m_optimizer.Optimize(settings, progress);
}

void OptimizableStream::Plan(const ISettings* settings, OptimizerPlan& plan)
{
    BeforeOptimize();
    if (IsFlatteningDisabled() && settings) {
        plan.settings.emplace_back(new NoOXMLFlatteningAdapter(*settings));
        settings = plan.settings.back().get();
    }
    m_optimizer.Plan(settings, plan);
}

uint64_t OptimizableStream::TotalEffort() const
{
    return m_optimizer.TotalEffort();
}

long OptimizableStream::DotsPerInch()
{
    // A stream class whose resolution is asked for has to override this.
    throw Exception(new StringErrorDetail(L"Method OptimizableStream::DotsPerInch() not implemented!"));
}

void OptimizableStream::UpdateRels(ZipCompression* archive)
{
    if (m_renameMap.empty())
        return;
    std::vector<sdstring> names;
    archive->Open();
    archive->GetFileNamesInZip(names);
    // The list is complete before any relationships part is edited, so the archive is not held
    // open by this method during the edits.
    archive->Close();
    for (const sdstring& name : names) {
        if (OOXMLUtils::GetExtension(name) != L".rels")
            continue;
        Relationships relationships(name, archive);
        relationships.RenameTargets(m_renameMap);
    }
}
