// Shared package helpers: part paths, package kinds, picture sniffing, units, names.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "sldcengine/EngineCodes.h"
#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "image/OPTImageFormat.h"
#include "ooxml/PackagePart.h"

class OOXMLUtils {
public:
    static const double m_EMUperInch;
    static const double m_PTperInch;
    static const double m_1000thOfPercent;
    static const double m_65536thOfPercent;
    static const double m_mmperInch;

    static const wchar_t sdzNS_R[];
    static const wchar_t sdzNS_DOC_R[];
    static const wchar_t sdzNS_P[];
    static const wchar_t sdzNS_DOC_P[];
    static const wchar_t sdzNS_A[];
    static const wchar_t sdzNS_W[];
    static const wchar_t sdzNS_WP[];
    static const wchar_t sdzNS_V[];
    static const wchar_t sdzNS_X[];
    static const wchar_t sdzNS_XDR[];
    static const wchar_t sdzNS_O[];
    static const wchar_t sdzNS_XLS[];
    static const wchar_t sdzNS_W10[];
    static const wchar_t sdzNS_A14[];
    static const wchar_t sdzSD_C[];
    static const wchar_t sdzNS_MC[];
    static const wchar_t sdzNS_WPG[];
    static const wchar_t sdzNS_WPS[];

    static const wchar_t sdzTOP[];
    static const wchar_t sdzLEFT[];
    static const wchar_t sdzWIDTH[];
    static const wchar_t sdzHEIGHT[];
    static const wchar_t sdzMSOPHorRel[];
    static const wchar_t sdsMSOPVertRel[];
    static const wchar_t sdsZIndex[];

    // Paths are package paths: no leading "/", "/" between folders.
    static sdstring GetRelsForArchivePath(const sdstring& partPath);
    // The reverse: the part whose relationships the relationships part holds ("" for the
    // package's own, and for a path without a "_rels/" folder).
    static sdstring GetPartForRelsPath(const sdstring& relsPath);
    // The package path a relationship target names; empty for an empty target and for a
    // target that climbs above the package root.
    static sdstring GetTargetPath(const sdstring& relsPath, const sdstring& target);
    static sdstring GetFilename(const sdstring& path);
    static sdstring GetExtension(const sdstring& path);
    static sdstring ReplaceExtension(const sdstring& path, const sdstring& extension);
    static sdstring ReplaceFilename(const sdstring& path, const sdstring& filename);
    // The package kind (a sldcengine::PackageKind) that the name's extension denotes.
    static int OptimizableType(const sdstring& name);
    // Highest "image<digits>" number among the names (0 when none); numbers beyond the
    // 32-bit range are passed over, since no new name can collide with them.
    static int32_t getMaxImageNumber(const std::vector<sdstring>& names);
    // The archive's entry names that contain the text (a case-sensitive test), in archive order.
    static void GetEntryNamesContaining(ZipCompression* archive, const sdstring& text, std::vector<sdstring>& names);

    // Sniffed from the entry's first four bytes.
    static OPTImageFormat GetImageFormat(ZipCompression* archive, const sdstring& entryPath);
    // A picture use's format: the stored one, or sniffed from its media entry once and stored.
    template <class PicInfo, std::enable_if_t<!std::is_convertible<const PicInfo&, sdstring>::value, int> = 0>
    static OPTImageFormat GetImageFormat(ZipCompression* archive, PicInfo& info)
    {
        if (info.m_imageFormat == optfmt_NONE)
            info.m_imageFormat = GetImageFormat(archive, info.m_mediaPath);
        return info.m_imageFormat;
    }
    static sdstring GetImageExtension(OPTImageFormat format);
    static int OPTImageFormatToRasterImageFormat(OPTImageFormat format);
    // Extracts a picture entry into the file. An entry that inflates past the picture
    // budget is no picture: the file is left empty and the format becomes optfmt_UNKNOWN.
    static void ExtractPicture(ZipCompression* archive, const sdstring& entryPath, TempFile& file,
                               OPTImageFormat& format);
    // Extracts the entry into a new temporary file and asks the factory for its picture;
    // the file goes with the picture to the caller (the picture's owner deletes it).
    template <class Factory>
    static auto CreateOptimizableImage(ZipCompression* archive, Factory* factory, const sdstring& entryPath,
                                       OPTImageFormat format)
    {
        std::unique_ptr<TempFile> file(new TempFile);
        ExtractPicture(archive, entryPath, *file, format);
        auto* picture = factory->CreateOptimizableImage(format, file.get(), false);
        file.release();
        return picture;
    }
    template <class Picture>
    static void SetNoCrop(Picture* picture)
    {
        picture->SetNoCrop();
    }
    // Rectangles that only touch intersect.
    template <class Rectangle>
    static bool Intersection(const Rectangle& a, const Rectangle& b)
    {
        return !(b.left > a.right || b.right < a.left || b.top > a.bottom || b.bottom < a.top);
    }

    static double fromEMUtoInches(double value) { return value / m_EMUperInch; }
    static double ToEMUfromInches(double value) { return value * m_EMUperInch; }
    static double fromPTtoInches(double value) { return value / m_PTperInch; }
    static double from1000thOfPercent(double value) { return value / m_1000thOfPercent; }
    static double To1000thOfPercent(double value) { return value * m_1000thOfPercent; }
    static double from65536thOfPercent(double value) { return value / m_65536thOfPercent; }
    static double to65536thOfPercent(double value) { return value * m_65536thOfPercent; }
    static double frommmToInch(double value) { return value / m_mmperInch; }
    static double fromInchTomm(double value) { return value * m_mmperInch; }

    // VML style text: lengths in inches, other values as written.
    static double topFromStyle(const sdstring& style) { return lengthFromStyle(sdzTOP, style); }
    static double leftFromStyle(const sdstring& style) { return lengthFromStyle(sdzLEFT, style); }
    static double widthFromStyle(const sdstring& style) { return lengthFromStyle(sdzWIDTH, style); }
    static double heightFromStyle(const sdstring& style) { return lengthFromStyle(sdzHEIGHT, style); }
    static double lengthFromStyle(const sdstring& key, const sdstring& style);
    static sdstring ZIndexFromStype(const sdstring& style) { return propertyFromStyle(sdsZIndex, style); }
    static sdstring MSOPHorRelFromStyle(const sdstring& style) { return propertyFromStyle(sdzMSOPHorRel, style); }
    static sdstring MSOPVertRelFromStyle(const sdstring& style) { return propertyFromStyle(sdsMSOPVertRel, style); }
    static sdstring propertyFromStyle(const sdstring& key, const sdstring& style);
};
