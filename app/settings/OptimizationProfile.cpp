/*
 * Converts optimisation profiles to and from property list dictionaries, supplies the three
 * built-in profiles and orders profiles by name. A profile holds five file type parts, and one
 * table of keys and member pointers drives reading, writing and building them, so the parts are
 * handled alike. Each part is stored as a list of one-entry dictionaries, which is merged back
 * into a single dictionary on reading. Reading brings quality and resolution into range, and
 * writing raises custom resolutions that are too small.
 */
#include "settings/OptimizationProfile.h"

#include <QJsonDocument>
#include <algorithm>

#include "settings/PlistValues.h"

namespace sda {

// The text is decoded with fromUtf8 when a built-in profile is made, because two of the names
// contain a dash outside ASCII.
const char* const kBalancedSettingsModelProfileName = "Balanced Compression";
const char* const kStrongSettingsModelProfileName = "Strong Compression \u2014 Smallest Files";
const char* const kBasicSettingsModelProfileName = "Basic Compression \u2014 Better Quality";

FileTypeOptimizationProfile::FileTypeOptimizationProfile(Kind k) : kind(k)
{
    // JPEG is the one kind that starts with resizing off; the others keep the member's initial
    // value.
    if (kind == JPEG)
        allowResizing = false;
}

// Only custom sizes are raised to the minimum, each side on its own. Standard sizes pass
// unchanged.
void FileTypeOptimizationProfile::clampCustomResolution()
{
    if (!screenResolution.isCustom)
        return;
    screenResolution.width = std::max(screenResolution.width, kMinimumResolutionSize);
    screenResolution.height = std::max(screenResolution.height, kMinimumResolutionSize);
}

// Keys that don't belong to the kind are not read, and their fields keep the constructor's values.
// For the keys that are read there is no such fallback: a missing one goes through numberValue or
// boolValue as an invalid variant, and the result replaces the default.
FileTypeOptimizationProfile FileTypeOptimizationProfile::fromDictionary(Kind kind, const QVariantMap& d)
{
    FileTypeOptimizationProfile p(kind);
    auto u64 = [&](const char* key) -> uint64_t {
        int64_t n = numberValue(d.value(QString::fromLatin1(key)));
        // A negative number becomes 0; a plain cast would wrap it to a huge value.
        return n < 0 ? 0 : uint64_t(n);
    };
    auto flag = [&](const char* key) { return boolValue(d.value(QString::fromLatin1(key))); };
    // A file edited by hand must not bring a quality the engine has no level for.
    p.jpegQuality = std::clamp<uint64_t>(u64("JPEGQuality"), kMinimumJpegQuality, kMaximumJpegQuality);
    p.allowResizing = flag("AllowResizing");
    p.allowJPEGConversion = flag("AllowJPEGConversion");
    if (p.isMSOffice()) {
        p.deleteCroppedAreas = flag("DeleteCroppedAreas");
        p.flattenEmbeddedObjects = flag("FlattenEmbeddedObjects");
        p.allowQuantization = flag("AllowQuantization");
        p.preserveWord2007Compatibility = flag("PreserveWord2007Compatibility");
        p.allowRemoveEmbeddedChartData = flag("AllowRemoveEmbeddedChartData");
    }
    if (kind == PPT)
        p.optimizeImagesOnSlideMasters = flag("OptimizeImagesOnSlideMasters");
    if (kind == PDF) {
        p.deletePrivateAppData = flag("DeletePrivateAppData");
        p.subsetEmbeddedFonts = flag("SubsetEmbeddedFonts");
    }
    if (kind == JPEG)
        p.removeEXIF = flag("RemoveEXIF");

    Resolution r{u64("ScreenWidth"), u64("ScreenHeight"), false};
    const QVariant custom = d.value(QStringLiteral("ScreenIsCustom"));
    // A size that is not standard counts as custom even when the stored flag is false or missing.
    // This is judged on the stored numbers, before the cap below can change them.
    r.isCustom = (custom.isValid() && boolValue(custom)) || !r.isStandard();
    r.width = std::min(r.width, kMaximumResolutionSize);
    r.height = std::min(r.height, kMaximumResolutionSize);
    p.screenResolution = r;
    // Has to come after isCustom is set, since the clamp does nothing for other sizes. Together
    // with the cap above it keeps a custom size between the minimum and the maximum.
    p.clampCustomResolution();
    return p;
}

// Not const, because it first raises a custom resolution that is too small in this object itself,
// so the object and the dictionary agree afterwards.
QVariantMap FileTypeOptimizationProfile::toDictionary()
{
    clampCustomResolution();
    QVariantMap d;
    d.insert(QStringLiteral("JPEGQuality"), QVariant::fromValue<qulonglong>(jpegQuality));
    d.insert(QStringLiteral("ScreenWidth"), QVariant::fromValue<qulonglong>(screenResolution.width));
    d.insert(QStringLiteral("ScreenHeight"), QVariant::fromValue<qulonglong>(screenResolution.height));
    d.insert(QStringLiteral("ScreenIsCustom"), screenResolution.isCustom);
    d.insert(QStringLiteral("AllowResizing"), allowResizing);
    d.insert(QStringLiteral("AllowJPEGConversion"), allowJPEGConversion);
    // Fields that don't apply to the kind are left out, so a value set in one of them does not
    // survive writing and reading back.
    if (isMSOffice()) {
        d.insert(QStringLiteral("DeleteCroppedAreas"), deleteCroppedAreas);
        d.insert(QStringLiteral("FlattenEmbeddedObjects"), flattenEmbeddedObjects);
        d.insert(QStringLiteral("AllowQuantization"), allowQuantization);
        d.insert(QStringLiteral("PreserveWord2007Compatibility"), preserveWord2007Compatibility);
        d.insert(QStringLiteral("AllowRemoveEmbeddedChartData"), allowRemoveEmbeddedChartData);
    }
    if (kind == PPT)
        d.insert(QStringLiteral("OptimizeImagesOnSlideMasters"), optimizeImagesOnSlideMasters);
    if (kind == PDF) {
        d.insert(QStringLiteral("DeletePrivateAppData"), deletePrivateAppData);
        d.insert(QStringLiteral("SubsetEmbeddedFonts"), subsetEmbeddedFonts);
    }
    if (kind == JPEG)
        d.insert(QStringLiteral("RemoveEXIF"), removeEXIF);
    return d;
}

OptimizationProfile::OptimizationProfile() = default;

namespace {

// Ties a stored key to the member that holds the part and to the kind that decides which of its
// keys are read.
struct SubProfileKey {
    const char* key;
    FileTypeOptimizationProfile OptimizationProfile::*member;
    FileTypeOptimizationProfile::Kind kind;
};

// The key strings are part of the stored format; with a changed one, fromDictionary would no
// longer find that part in existing files and would leave it at its defaults. A new file type
// needs a row here to be read, written and set up in the built-in profiles.
const SubProfileKey kSubProfileKeys[] = {
    {"PDF", &OptimizationProfile::pdfProfile, FileTypeOptimizationProfile::PDF},
    {"Word", &OptimizationProfile::wordProfile, FileTypeOptimizationProfile::Word},
    {"PPT", &OptimizationProfile::pptProfile, FileTypeOptimizationProfile::PPT},
    {"Excel", &OptimizationProfile::excelProfile, FileTypeOptimizationProfile::Excel},
    {"JPEG", &OptimizationProfile::jpegProfile, FileTypeOptimizationProfile::JPEG},
};

// Runs of digits compare by value, the rest by locale without case, as file managers sort.
int naturalCompare(const QString& a, const QString& b)
{
    // Both texts are walked in step, one run of digits or of other characters at a time, and the
    // first run that differs decides. "Profile 2" comes before "Profile 10" because the text runs
    // match and 2 is less than 10.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = a[i].isDigit(), db = b[j].isDigit();
        if (da && db) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // With leading zeros gone, the longer run is the larger number, and runs of equal
            // length compare correctly as text. No conversion to an integer takes place, so a run
            // of any length can't overflow. "007" and "7" count as equal.
            QString na = a.mid(i, ei - i), nb = b.mid(j, ej - j);
            while (na.size() > 1 && na[0] == u'0')
                na.remove(0, 1);
            while (nb.size() > 1 && nb[0] == u'0')
                nb.remove(0, 1);
            if (na.size() != nb.size())
                return na.size() < nb.size() ? -1 : 1;
            if (int c = na.compare(nb))
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        qsizetype ei = i, ej = j;
        while (ei < a.size() && !a[ei].isDigit())
            ++ei;
        while (ej < b.size() && !b[ej].isDigit())
            ++ej;
        const QString ta = a.mid(i, ei - i).toCaseFolded(), tb = b.mid(j, ej - j).toCaseFolded();
        // Where one name has a digit and the other does not, the one with the digit comes first.
        if (da != db)
            return da ? -1 : 1;
        if (int c = QString::localeAwareCompare(ta, tb))
            return c < 0 ? -1 : 1;
        // The locale may rank two different texts as equal, so a plain comparison of the folded
        // texts settles it. Names that differ only in case still compare equal.
        if (int c = ta.compare(tb))
            return c < 0 ? -1 : 1;
        i = ei;
        j = ej;
    }
    // All shared runs were equal, so the name with something left goes last: "Copy" comes before
    // "Copy2".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

enum class BuiltIn { Balanced, Strong, Basic };

// Sets the same values on all five parts and then adjusts single ones. The adjustments have to
// follow the loop, which would otherwise overwrite them. Fields that don't apply to a kind are set
// as well, but toDictionary leaves them out.
OptimizationProfile makeBuiltIn(BuiltIn which)
{
    OptimizationProfile p;
    Resolution r = which == BuiltIn::Balanced ? Resolution::balancedResolution()
                   : which == BuiltIn::Strong ? Resolution::strongResolution()
                                              : Resolution::basicResolution();
    p.name = QString::fromUtf8(which == BuiltIn::Balanced ? kBalancedSettingsModelProfileName
                               : which == BuiltIn::Strong ? kStrongSettingsModelProfileName
                                                          : kBasicSettingsModelProfileName);
    const bool basic = which == BuiltIn::Basic;
    const bool strong = which == BuiltIn::Strong;
    for (const SubProfileKey& k : kSubProfileKeys) {
        FileTypeOptimizationProfile& s = p.*(k.member);
        s.screenResolution = r;
        s.jpegQuality = 7;
        // Basic switches off conversion to JPEG and quantization, while only Strong removes
        // embedded chart data in every Office part.
        s.allowJPEGConversion = !basic;
        s.allowResizing = true;
        s.deleteCroppedAreas = true;
        s.flattenEmbeddedObjects = true;
        s.allowQuantization = !basic;
        s.allowRemoveEmbeddedChartData = strong;
        s.preserveWord2007Compatibility = true;
        s.optimizeImagesOnSlideMasters = true;
        s.deletePrivateAppData = true;
        s.subsetEmbeddedFonts = true;
    }
    p.wordProfile.preserveWord2007Compatibility = false;
    // Excel allows removing embedded chart data in all three profiles, whatever the loop has set.
    p.excelProfile.allowRemoveEmbeddedChartData = true;
    // JPEG files get quality 6 for Strong, 8 for Basic and 7 for Balanced, while the other parts
    // stay at 7.
    p.jpegProfile.jpegQuality = strong ? 6 : basic ? 8 : 7;
    p.jpegProfile.allowJPEGConversion = true;
    p.jpegProfile.allowResizing = false;
    p.jpegProfile.removeEXIF = strong;
    return p;
}

const OptimizationProfile& sharedBuiltIn(BuiltIn which)
{
    // Built once on first use and kept until the program ends, so returned references stay valid.
    // The entries must stand in the order of the BuiltIn values, because the value is used as the
    // index.
    static const OptimizationProfile profiles[3] = {
        [] {
            auto p = makeBuiltIn(BuiltIn::Balanced);
            p.isEditable = false;
            return p;
        }(),
        [] {
            auto p = makeBuiltIn(BuiltIn::Strong);
            p.isEditable = false;
            return p;
        }(),
        [] {
            auto p = makeBuiltIn(BuiltIn::Basic);
            p.isEditable = false;
            return p;
        }(),
    };
    return profiles[int(which)];
}

} // namespace

const OptimizationProfile& OptimizationProfile::balancedProfile()
{
    return sharedBuiltIn(BuiltIn::Balanced);
}
const OptimizationProfile& OptimizationProfile::strongProfile()
{
    return sharedBuiltIn(BuiltIn::Strong);
}
const OptimizationProfile& OptimizationProfile::basicProfile()
{
    return sharedBuiltIn(BuiltIn::Basic);
}
// The editable variants build a new object on each call, so a caller can change it without
// touching the shared built-in profile.
OptimizationProfile OptimizationProfile::balancedProfileEditable()
{
    return makeBuiltIn(BuiltIn::Balanced);
}
OptimizationProfile OptimizationProfile::strongProfileEditable()
{
    return makeBuiltIn(BuiltIn::Strong);
}
OptimizationProfile OptimizationProfile::basicProfileEditable()
{
    return makeBuiltIn(BuiltIn::Basic);
}

// The name and the editable flag are not in the dictionary, so the caller has to set them, as copy
// does.
OptimizationProfile OptimizationProfile::fromDictionary(const QVariantMap& d)
{
    OptimizationProfile p;
    auto u64 = [&](const char* key) -> uint64_t {
        int64_t n = numberValue(d.value(QString::fromLatin1(key)));
        return n < 0 ? 0 : uint64_t(n);
    };
    p.versionMajor = u64("VerMajor");
    p.versionMinor = u64("VerMinor");
    p.allowJPEGConversion = boolValue(d.value(QStringLiteral("AllowJPEGConversion")));
    for (const SubProfileKey& k : kSubProfileKeys) {
        const QVariant v = d.value(QString::fromLatin1(k.key));
        // A part that is missing or not stored as a list keeps the defaults from the constructor.
        if (isList(v))
            p.*(k.member) = FileTypeOptimizationProfile::fromDictionary(k.kind, dictionaryFromArray(v.toList()));
    }
    return p;
}

QVariantMap OptimizationProfile::toDictionary()
{
    QVariantMap d;
    d.insert(QStringLiteral("VerMajor"), QVariant::fromValue<qulonglong>(versionMajor));
    d.insert(QStringLiteral("VerMinor"), QVariant::fromValue<qulonglong>(versionMinor));
    for (const SubProfileKey& k : kSubProfileKeys)
        d.insert(QString::fromLatin1(k.key), arrayFromDictionary((this->*(k.member)).toDictionary()));
    return d;
}

QByteArray OptimizationProfile::jsonStringValue()
{
    return QJsonDocument::fromVariant(toDictionary()).toJson(QJsonDocument::Indented);
}

OptimizationProfile OptimizationProfile::copy() const
{
    // toDictionary may change the object it is called on, so it works on a temporary and this
    // profile stays as it is. Going through the dictionary also means that the copy gets the range
    // checks of fromDictionary.
    OptimizationProfile source = *this;
    OptimizationProfile c = fromDictionary(source.toDictionary());
    c.name = name;
    c.isEditable = isEditable;
    return c;
}

QString OptimizationProfile::localizedName() const
{
    return name;
}

// Profiles that can't be edited come first and compare equal among themselves, so their own order
// is kept only by a stable sort. Editable ones follow in natural name order.
int OptimizationProfile::compareByName(const OptimizationProfile& a, const OptimizationProfile& b)
{
    if (!a.isEditable && !b.isEditable)
        return 0;
    if (!a.isEditable)
        return -1;
    if (!b.isEditable)
        return 1;
    return naturalCompare(a.localizedName(), b.localizedName());
}

// Elements that are not dictionaries are skipped, and when a key occurs twice the later one wins.
QVariantMap OptimizationProfile::dictionaryFromArray(const QVariantList& array)
{
    QVariantMap merged;
    for (const QVariant& e : array) {
        if (!isDictionary(e))
            continue;
        const QVariantMap m = e.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            merged.insert(it.key(), it.value());
    }
    return merged;
}

// The reverse of dictionaryFromArray: {A: 1, B: 2} becomes [{A: 1}, {B: 2}]. QVariantMap iterates
// by sorted key, so equal dictionaries give lists in the same order.
QVariantList OptimizationProfile::arrayFromDictionary(const QVariantMap& dictionary)
{
    QVariantList list;
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
        list.append(QVariantMap{{it.key(), it.value()}});
    return list;
}

} // namespace sda
