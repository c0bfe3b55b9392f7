#include "image/OptimizableImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "base/Exception.h"
#include "sldcengine/Settings.h"
#include "base/Stream.h"
#include "sldcengine/TextConversion.h"
#include "sldcengine/Trace.h"
#include "image/Metafile.h"
#include "image/PictureFootprint.h"
#include "image/PictureQueue.h"
#include "image/QuantiserLibrary.h"
#include "image/RasterImage.h"

namespace {

RasterImage::ImageFormat rasterFormatOf(OPTImageFormat format)
{
    if (format >= optfmt_PNG && format <= optfmt_BMPA)
        return static_cast<RasterImage::ImageFormat>(format - 1);
    return RasterImage::RIF_NONE;
}

double roundAwayFromZero(double v)
{
    return v < 0 ? std::floor(v) : std::ceil(v);
}

bool allZero(const SDRectangle<double>& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// For each EXIF orientation: the displayed edge (0 left, 1 top, 2 right, 3 bottom) on
// which the stored top row and the stored left column appear.
struct StoredEdges {
    int top;
    int left;
};
const StoredEdges kEdges[9] = {{1, 0}, {1, 0}, {1, 2}, {3, 2}, {3, 0}, {0, 1}, {2, 1}, {2, 3}, {0, 3}};

int opposite(int edge)
{
    return (edge + 2) % 4;
}

SDRectangle<double> cropToStored(const SDRectangle<double>& d, int orientation)
{
    const double side[4] = {d.left, d.top, d.right, d.bottom};
    const StoredEdges& e = kEdges[orientation];
    return SDRectangle<double>(side[e.left], side[e.top], side[opposite(e.left)], side[opposite(e.top)]);
}

SDRectangle<double> cropToDisplayed(const SDRectangle<double>& s, int orientation)
{
    double side[4];
    const StoredEdges& e = kEdges[orientation];
    side[e.left] = s.left;
    side[e.top] = s.top;
    side[opposite(e.left)] = s.right;
    side[opposite(e.top)] = s.bottom;
    return SDRectangle<double>(side[0], side[1], side[2], side[3]);
}

// Orientations 5 to 8 show the stored width as the displayed height.
SDRectangle<double> swapAxes(const SDRectangle<double>& r)
{
    return SDRectangle<double>(r.top, r.left, r.bottom, r.right);
}

// Runs beside() on a thread of its own while here() runs on the caller's, then hands on
// what beside() threw. Where no thread can be started, beside() runs first, then here().
template <class Beside, class Here>
void runSideBySide(Beside beside, Here here)
{
    std::exception_ptr error;
    auto guarded = [&] {
        try {
            beside();
        } catch (...) {
            error = std::current_exception();
        }
    };
    std::thread thread;
    try {
        thread = std::thread(guarded);
    } catch (const std::system_error&) {
        guarded();
    }
    try {
        here();
    } catch (...) {
        if (thread.joinable())
            thread.join();
        throw;
    }
    if (thread.joinable())
        thread.join();
    if (error)
        std::rethrow_exception(error);
}

void copyFile(TempFile& from, TempFile& to)
{
    TempFileInputStream in(from);
    TempFileOutputStream out(to);
    copyBytes(in, out);
}

// A PNG encoding limited as RasterImage::write does it, whose limit may be lowered while it
// runs, that also tells how it would have ended under that lower limit from the start: the
// encoder's writes before a stop do not depend on the limit, and a run stops only past it.
class NotedEncoding {
public:
    explicit NotedEncoding(uint64_t limit) : m_limit(limit) { }

    void lowerLimit(uint64_t limit) { m_limit.store(limit); }

    void encode(RasterImage& image, TempFile& file)
    {
        TempFileOutputStream out(file);
        Ends ends(out, *this);
        try {
            image.write(ends, RasterImage::RIF_PNG);
        } catch (...) {
            if (!m_stopped)
                m_error = std::current_exception();
        }
        out.flush();
    }

    // Under the lowest limit the encoding stops at the first write past it, before any
    // failure met later; otherwise it ends as it did here. True when it fits that limit.
    bool endUnder(TempFile& encoded, TempFile& file) const
    {
        auto past = std::upper_bound(m_ends.begin(), m_ends.end(), m_limit.load());
        if (past == m_ends.end() && m_error)
            std::rethrow_exception(m_error);
        TempFileInputStream in(encoded);
        TempFileOutputStream out(file);
        copyBytes(in, out, past != m_ends.end() ? *past : m_ends.empty() ? 0 : m_ends.back());
        return past == m_ends.end() && !m_stopped;
    }

private:
    // Notes the total after each write that reached the file; the write that takes it past
    // the limit still reaches the file, then fails.
    class Ends : public OutputStreamDecorator {
    public:
        Ends(OutputStream& inner, NotedEncoding& encoding) : OutputStreamDecorator(inner), m_encoding(encoding) { }
        void write(const unsigned char* buffer, uint64_t count) override
        {
            m_inner.write(buffer, count);
            note(count);
        }
        void write(int byte) override
        {
            m_inner.write(byte);
            note(1);
        }

    private:
        void note(uint64_t count)
        {
            m_total += count;
            m_encoding.m_ends.push_back(m_total);
            if (m_total > m_encoding.m_limit.load()) {
                m_encoding.m_stopped = true;
                throw IOException(new StringErrorDetail(L"Output larger than its limit"));
            }
        }

        NotedEncoding& m_encoding;
        uint64_t m_total = 0;
    };

    std::atomic<uint64_t> m_limit;
    std::vector<uint64_t> m_ends;
    bool m_stopped = false;
    std::exception_ptr m_error;
};

// The fewest bytes whose share of the raw size reaches the threshold, as the JPEG choice
// compares them; 0 where no size can be known to reach it (no raw size, no threshold).
uint64_t thresholdBytes(uint64_t rawSize, double threshold)
{
    if (rawSize == 0 || !(threshold > 0) || !(threshold <= 1))
        return 0;
    const double raw = static_cast<double>(rawSize);
    uint64_t bytes = static_cast<uint64_t>(std::ceil(threshold * raw));
    while (bytes > 1 && static_cast<double>(bytes - 1) / raw >= threshold)
        --bytes;
    while (static_cast<double>(bytes) / raw < threshold)
        ++bytes;
    return bytes;
}

} // namespace

OptimizableImage::OptimizableImage(OPTImageFormat format, TempFile* original, bool keepAspect, bool noJpeg)
    : m_keepAspect(keepAspect), m_noJpeg(noJpeg), m_optimizedFormat(format), m_originalFormat(format),
      m_original(original)
{
    if (m_original)
        m_originalSize = m_original->size();
}

OptimizableImage::~OptimizableImage() = default;

SDRectangle<double> OptimizableImage::Crop(int32_t index)
{
    return m_crops.at(static_cast<size_t>(index)).crop;
}

bool OptimizableImage::CropChanged(int32_t index) const
{
    if (m_useReencoded)
        return false;
    return m_crops.at(static_cast<size_t>(index)).changed;
}

int32_t OptimizableImage::CropTarget(SDRectangle<double> crop, SDRectangle<double> target)
{
    CROPINFO info;
    info.crop = crop;
    m_crops.push_back(info);
    m_targets.push_back(target);
    return static_cast<int32_t>(m_crops.size()) - 1;
}

TempFile* OptimizableImage::OptimizedImage()
{
    if (m_quantised)
        return &m_quantisedFile;
    if (m_useReencoded)
        return &m_reencodedFile;
    return &m_resizedFile;
}

uint64_t OptimizableImage::Footprint()
{
    if (!m_original)
        return 0;
    try {
        TempFileInputStream in(*m_original);
        return PictureFootprint::bytes(m_originalFormat, in, m_original->size());
    } catch (const Exception&) {
        return PictureFootprint::kBudgetBytes;
    }
}

void OptimizableImage::PairCellWithRef(IOptimizableImage* other)
{
    OptimizableImage* cell = dynamic_cast<OptimizableImage*>(other);
    if (!cell)
        return;
    m_noCrop = true;
    cell->m_noCrop = true;
    // Copies first: a picture paired with itself must not read what it appends.
    std::vector<SDRectangle<double>> targets = cell->m_targets;
    std::vector<CROPINFO> crops = cell->m_crops;
    m_targets.insert(m_targets.end(), targets.begin(), targets.end());
    m_crops.insert(m_crops.end(), crops.begin(), crops.end());
    m_noJpeg = m_noJpeg || cell->m_noJpeg;
    m_transparent = m_transparent || cell->m_transparent;
    m_tiled = m_tiled || cell->m_tiled;
    m_noResize = m_noResize || cell->m_noResize;
    m_maxAspect = true;
}

bool OptimizableImage::Optimize(const ISettings* settings, sdng::IProgress* progress, STATUS* status)
{
    // The status speaks of JPEG originals only.
    if (m_originalFormat != optfmt_JPG)
        status = nullptr;
    try {
        if (m_originalSize == 0 && m_original)
            m_originalSize = m_original->size();
        if (settings && m_original) {
            switch (m_originalFormat) {
            case optfmt_PNG:
            case optfmt_JPG:
            case optfmt_TIF:
            case optfmt_BMP: {
                sldcengine::Trace::line("Optimize image: %s", toUTF8(m_original->name()).c_str());
                RasterImage image(*m_original, m_originalSize, rasterFormatOf(m_originalFormat),
                                  settings->preserveJPEGMetadata());
                makeCandidates(image, *settings, status);
                break;
            }
            case optfmt_WMF:
            case optfmt_EMF: {
                TempFileInputStream in(*m_original);
                Metafile metafile(in, m_originalFormat == optfmt_EMF, m_originalSize);
                sd_scoped_ptr<RasterImage> bitmap(metafile.rasterImage());
                if (bitmap)
                    makeCandidates(*bitmap, *settings, status);
                break;
            }
            default:
                break;
            }
        }
    } catch (const FatalImageException&) {
        throw;
    } catch (const Exception&) {
        // The picture keeps its original; the document carries on.
    }
    // Anything else met while decoding (an error of the metadata library, memory
    // exhaustion) is not about this picture alone and goes to the caller.
    if (!progress)
        return true;
    progress->update(m_originalSize, false);
    return !progress->isCancelled();
}

void OptimizableImage::makeCandidates(RasterImage& image, const ISettings& settings, STATUS* status)
{
    try {
        optimizeRaster(image, settings, status);
    } catch (const FatalImageException&) {
        throw;
    } catch (...) {
        // A candidate that cannot be made, whatever failed, leaves the picture as it was.
    }
}

void OptimizableImage::optimizeRaster(RasterImage& image, const ISettings& settings, STATUS* status)
{
    int64_t width = image.width(), height = image.height();
    if (status) {
        *status = STATUS_NONE;
        if (width * height < settings.jpegFileMinPixelSize()) {
            *status = STATUS_TOO_SMALL;
            return;
        }
    }
    if (m_noResize)
        image.tag()->setNoResize(true);
    if (image.isAnimated() || image.tag()->isMarkedNoOptimize() || width == 1 || height == 1 ||
        (width <= 32 && height <= 32) || m_transparent || m_tiled)
        return;
    // Without a use there is nothing to size the picture for.
    if (m_crops.empty())
        return;

    int orientation = image.orientation();
    if (orientation < 1 || orientation > 8)
        orientation = 1;
    // Only a JPEG written from a JPEG keeps the orientation; any other result would turn the picture.
    if (orientation != 1 && m_originalFormat != optfmt_JPG)
        return;
    usesToStoredAxes(orientation);
    try {
        optimizeOnStoredAxes(image, settings, status, orientation != 1);
    } catch (...) {
        usesToDisplayedAxes(orientation);
        throw;
    }
    usesToDisplayedAxes(orientation);
}

void OptimizableImage::optimizeOnStoredAxes(RasterImage& image, const ISettings& settings, STATUS* status, bool turned)
{
    bool transparent = image.isTransparent();
    ImageTag* tag = image.tag();

    if (m_originalFormat == optfmt_JPG && tag->isMarkedAlreadyOptimized() &&
        !shouldReoptimize(image, settings, transparent)) {
        if (status)
            *status = STATUS_ALREADY_OPTIMIZED;
        return;
    }

    bool jpegAllowed = settings.allowJpeg() && !tag->isMarkedNoJPEG() && !m_noJpeg;
    bool fromJpeg = m_originalFormat == optfmt_JPG;
    // Each PNG candidate is encoded only as far as it can still win: a candidate stops
    // once its file is larger than the size it has to beat, and such a file is larger
    // than that size, so the strict comparisons below decide as the whole one would.
    // The whole original as PNG is the base, unless a PNG or JPEG original may become a
    // JPEG; its exact size is needed first only where it chooses between JPEG and PNG.
    bool wholeIsBase = !(jpegAllowed && (m_originalFormat == optfmt_PNG || fromJpeg));
    uint64_t baseSize = m_originalSize;
    bool baseKnown = !wholeIsBase;
    bool reencodedWritten = false;
    uint64_t rawSize = image.rawSize();
    // A base that reaches the threshold bytes makes the JPEG choice by its share alone: it
    // is encoded only that far, and whole later where its exact size or bytes are needed.
    uint64_t cut = 0;
    bool baseCut = false;
    auto wholeBase = [&] {
        if (!baseCut)
            return;
        image.write(m_reencodedFile, RasterImage::RIF_PNG);
        baseSize = m_reencodedFile.size();
        baseCut = false;
    };
    if (wholeIsBase && jpegAllowed && !fromJpeg && !transparent) {
        cut = thresholdBytes(rawSize, settings.jpegThreshold());
        if (cut > 0 && !image.write(m_reencodedFile, RasterImage::RIF_PNG, cut - 1)) {
            // At least the cut: its share of the raw size reaches the threshold.
            baseSize = cut;
            baseCut = true;
        } else if (cut == 0) {
            image.write(m_reencodedFile, RasterImage::RIF_PNG);
        }
        if (!baseCut)
            baseSize = m_reencodedFile.size();
        baseKnown = true;
        reencodedWritten = true;
    }

    RasterImage resized(image);
    RasterImageWrapper wrapper(resized, RasterImageWrapper::MODE_APPLY);
    cropAndResize(wrapper, settings, transparent, m_crops, m_targets);
    // Pixels neither cropped nor resampled: as PNG, the same bytes as the whole original.
    bool untouched = resized.sharesBodyWith(image);

    // Where the base is not known yet, this cannot depend on it (JPEG is then ruled out).
    bool asJpeg =
        jpegAllowed &&
        (fromJpeg || (!transparent && !resized.isTransparent() &&
                      static_cast<double>(baseSize) / static_cast<double>(rawSize) >= settings.jpegThreshold()));
    // A PNG cannot carry the orientation that a turned photo needs.
    if (turned && !asJpeg)
        return;
    // A PNG candidate measures itself against the base's exact size.
    if (!asJpeg)
        wholeBase();
    bool samePng = untouched && !asJpeg;
    bool quantisedFirst = false;
    bool quantisedFits = false;
    uint64_t resizedSize;
    if (asJpeg) {
        resized.jpegQuality(settings.jpegQuality());
        resized.write(m_resizedFile, RasterImage::RIF_JPEG);
        resizedSize = m_resizedFile.size();
    } else if (samePng && reencodedWritten) {
        copyFile(m_reencodedFile, m_resizedFile);
        resizedSize = baseSize;
    } else {
        // Against a known base it must not be larger than that; otherwise it wins only
        // below the original, unless the whole original has yet to be measured against it.
        uint64_t limit = UINT64_MAX;
        if (baseKnown && !fromJpeg)
            limit = baseSize;
        else if (fromJpeg || samePng)
            limit = m_originalSize;
        // Where the quantised candidate is made of these pixels whichever base wins, it
        // comes first: the resized one then only has to be encoded as far as it beats that.
        if ((fromJpeg || samePng) && settings.allowQuantisation()) {
            quantisedFirst = true;
            RasterImage first(resized);
            NotedEncoding encoding(limit);
            auto quantiseFirst = [&] {
                if (first.quantise() && m_originalSize > 0 &&
                    first.write(m_quantisedFile, RasterImage::RIF_PNG, m_originalSize - 1)) {
                    quantisedFits = true;
                    limit = m_quantisedFile.size();
                    encoding.lowerLimit(limit);
                }
            };
            if (PictureQueue::threads() > 1) {
                // The resized PNG is encoded beside the quantised one under the original's
                // size, lowered to the quantised size once known; its file is then cut where
                // it would have stopped had it come after: the same bytes, the same size.
                // The quantiser keeps this thread (and its own threads); it only reads the
                // pixels that the encoding beside reads too.
                QuantiserLibrary::instance();
                TempFile encoded;
                runSideBySide([&] { encoding.encode(resized, encoded); }, quantiseFirst);
                encoding.endUnder(encoded, m_resizedFile);
            } else {
                quantiseFirst();
                resized.write(m_resizedFile, RasterImage::RIF_PNG, limit);
            }
        } else {
            resized.write(m_resizedFile, RasterImage::RIF_PNG, limit);
        }
        resizedSize = m_resizedFile.size();
    }

    bool wholeWins = false;
    if (!fromJpeg) {
        if (baseKnown) {
            // A cut base is at least the cut, so a candidate no larger than that beats it.
            if (baseCut && resizedSize > cut)
                wholeBase();
            wholeWins = !baseCut && baseSize < resizedSize;
        } else if (!samePng && resizedSize > 0) {
            // The whole original is measured against the resized one only as far as it
            // stays below it.
            wholeWins = image.write(m_reencodedFile, RasterImage::RIF_PNG, resizedSize - 1);
            reencodedWritten = true;
        }
    }
    uint64_t best;
    bool quantisedBeside = false;
    if (wholeWins && !reencodedWritten && !samePng && !quantisedFirst && settings.allowQuantisation() &&
        m_originalSize > 0 && PictureQueue::threads() > 1) {
        // The whole picture is encoded beside its quantised copy, the latter under the
        // original's size and then cut where it would have stopped under the whole's.
        quantiseBesideWhole(image, resized);
        quantisedBeside = true;
        best = m_quantised ? m_quantisedFile.size() : m_reencodedFile.size();
    } else if (wholeWins) {
        if (!reencodedWritten) {
            // The base was the original file; the whole picture counts below it only.
            if (samePng)
                copyFile(m_resizedFile, m_reencodedFile);
            else
                image.write(m_reencodedFile, RasterImage::RIF_PNG, m_originalSize);
        }
        best = m_reencodedFile.size();
        m_useReencoded = true;
    } else if (asJpeg) {
        if (resizedSize < m_originalSize) {
            m_optimized = true;
            m_optimizedFormat = optfmt_JPG;
            m_optimizedSize = resizedSize;
        }
        return;
    } else {
        best = resizedSize;
    }

    if (quantisedFirst) {
        uint64_t quantisedSize = quantisedFits ? m_quantisedFile.size() : 0;
        if (quantisedFits && quantisedSize < best) {
            m_quantised = true;
            best = quantisedSize;
        }
    } else if (settings.allowQuantisation() && !quantisedBeside) {
        RasterImage& source = m_useReencoded ? image : resized;
        // Kept only below both the best so far and the original.
        uint64_t toBeat = std::min(best, m_originalSize);
        if (source.quantise() && toBeat > 0 && source.write(m_quantisedFile, RasterImage::RIF_PNG, toBeat - 1)) {
            m_quantised = true;
            best = m_quantisedFile.size();
        }
    }
    if (best < m_originalSize) {
        m_optimized = true;
        m_optimizedFormat = optfmt_PNG;
        m_optimizedSize = best;
    }
}

void OptimizableImage::quantiseBesideWhole(RasterImage& image, RasterImage& resized)
{
    // The resized pixels have lost and are dropped; the quantiser only reads the whole
    // picture's pixels, which the encoding beside reads too.
    resized = image;
    RasterImage source(image);
    QuantiserLibrary::instance();
    NotedEncoding encoding(m_originalSize - 1);
    TempFile encoded;
    bool quantised = false;
    std::exception_ptr wholeError;
    std::exception_ptr quantisedError;
    runSideBySide(
        [&] {
            try {
                image.write(m_reencodedFile, RasterImage::RIF_PNG, m_originalSize);
            } catch (...) {
                wholeError = std::current_exception();
            }
        },
        [&] {
            try {
                quantised = source.quantise();
                if (quantised)
                    encoding.encode(source, encoded);
            } catch (...) {
                quantisedError = std::current_exception();
            }
        });
    // Failures as the serial order meets them: the whole picture's first.
    if (wholeError)
        std::rethrow_exception(wholeError);
    m_useReencoded = true;
    if (quantisedError)
        std::rethrow_exception(quantisedError);
    uint64_t toBeat = std::min(m_reencodedFile.size(), m_originalSize);
    if (!quantised || toBeat == 0)
        return;
    encoding.lowerLimit(toBeat - 1);
    if (encoding.endUnder(encoded, m_quantisedFile))
        m_quantised = true;
}

bool OptimizableImage::shouldReoptimize(RasterImage& image, const ISettings& settings, bool transparent)
{
    std::vector<CROPINFO> crops = m_crops;
    std::vector<SDRectangle<double>> targets = m_targets;
    RasterImageWrapper measure(image, RasterImageWrapper::MODE_MEASURE);
    cropAndResize(measure, settings, transparent, crops, targets);
    double ratio = static_cast<double>(measure.width()) * static_cast<double>(measure.height()) /
                   (static_cast<double>(image.width()) * static_cast<double>(image.height()));
    if (ratio < 0.95)
        return true;
    int taggedQuality = image.tag()->jpegQuality();
    if (settings.jpegQuality() < taggedQuality)
        return true;
    return taggedQuality == 0;
}

void OptimizableImage::cropAndResize(RasterImageWrapper& wrapper, const ISettings& settings, bool transparent,
                                     std::vector<CROPINFO>& crops, const std::vector<SDRectangle<double>>& targets)
{
    for (const SDRectangle<double>& target : targets)
        if (allZero(target))
            return;

    if (settings.allowCropping() && !m_noCrop && !crops.empty()) {
        double w = static_cast<double>(wrapper.width()), h = static_cast<double>(wrapper.height());
        double left = crops[0].crop.left * w, top = crops[0].crop.top * h;
        double right = (1 - crops[0].crop.right) * w, bottom = (1 - crops[0].crop.bottom) * h;
        for (const CROPINFO& c : crops) {
            left = std::min(left, c.crop.left * w);
            top = std::min(top, c.crop.top * h);
            right = std::max(right, (1 - c.crop.right) * w);
            bottom = std::max(bottom, (1 - c.crop.bottom) * h);
        }
        left = std::max(left, 0.0);
        top = std::max(top, 0.0);
        right = std::min(right, w);
        bottom = std::min(bottom, h);
        if (!(right - left == w && bottom - top == h)) {
            int64_t x = static_cast<int64_t>(left);
            int64_t y = static_cast<int64_t>(top);
            int64_t cw = static_cast<int64_t>(roundAwayFromZero(right)) - x;
            int64_t ch = static_cast<int64_t>(roundAwayFromZero(bottom)) - y;
            wrapper.crop(x, y, cw, ch);
            double nw = static_cast<double>(cw), nh = static_cast<double>(ch);
            for (CROPINFO& c : crops) {
                double vl = c.crop.left * w - x, vt = c.crop.top * h - y;
                double vr = (1 - c.crop.right) * w - x, vb = (1 - c.crop.bottom) * h - y;
                c.crop = SDRectangle<double>(vl / nw, vt / nh, 1 - vr / nw, 1 - vb / nh);
                c.changed = true;
            }
        }
    }

    if (transparent)
        return;
    if (!settings.allowResizing() || wrapper.tag()->isMarkedNoResize())
        return;

    double dpi = static_cast<double>(m_dotsPerInch != 0 ? m_dotsPerInch : settings.dotsPerInch());
    double neededWidth = 0, neededHeight = 0;
    for (size_t i = 0; i < targets.size() && i < crops.size(); ++i) {
        const SDRectangle<double>& t = targets[i];
        const SDRectangle<double>& c = crops[i].crop;
        double visibleX = 1 - std::max(c.right, 0.0) - c.left;
        double visibleY = 1 - std::max(c.bottom, 0.0) - c.top;
        neededWidth = std::max(neededWidth, (t.right - t.left) * dpi / visibleX);
        neededHeight = std::max(neededHeight, (t.bottom - t.top) * dpi / visibleY);
    }

    double w = static_cast<double>(wrapper.width()), h = static_cast<double>(wrapper.height());
    // Only a measured crop can leave nothing; it is reported as it stands.
    if (!(w > 0 && h > 0))
        return;
    double width = std::min(neededWidth, w);
    double height = std::min(neededHeight, h);
    if (m_keepAspect) {
        if (width / height > w / h)
            width = height * w / h;
        else
            height = width * h / w;
    }
    width = std::max(width, 2.0);
    height = std::max(height, 2.0);
    if (m_maxAspect) {
        if (width / height > w / h)
            height = width / (w / h);
        else
            width = height * w / h;
    }
    // Never ask for more pixels than there are: the reduction only shrinks.
    width = std::min(width, w);
    height = std::min(height, h);
    wrapper.resample(static_cast<int64_t>(width), static_cast<int64_t>(height));
}

void OptimizableImage::usesToStoredAxes(int orientation)
{
    if (orientation == 1)
        return;
    for (CROPINFO& c : m_crops)
        c.crop = cropToStored(c.crop, orientation);
    if (orientation >= 5)
        for (SDRectangle<double>& t : m_targets)
            t = swapAxes(t);
}

void OptimizableImage::usesToDisplayedAxes(int orientation)
{
    if (orientation == 1)
        return;
    for (CROPINFO& c : m_crops)
        c.crop = cropToDisplayed(c.crop, orientation);
    if (orientation >= 5)
        for (SDRectangle<double>& t : m_targets)
            t = swapAxes(t);
}
