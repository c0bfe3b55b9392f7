// Reader of one worksheet part: its drawings, embedded objects and packages, and the
// pictures that sit in its cells; writer of object preview crops.
#pragma once

#include <memory>
#include <vector>

#include "sldcengine/Settings.h"
#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "image/SDRectangle.h"
#include "ooxml/DOMImpl.h"
#include "ooxml/OXMLPicInfo.h"

class IOptimizableStream;
class ICreateOptimizableImage;
class XLSXLocalImageHelper;
struct XLSXSheetInfo;

// A forward cursor over a worksheet's row elements, which stand in ascending order.
class XLSXRows {
public:
    explicit XLSXRows(adapter::DOMDocument* document) : m_pXMLDoc(document) { }
    // True when a row with that number lies ahead; its attributes become current.
    bool MoveToRow(int row);
    adapter::DOMNamedNodeMap* Attributes() const { return m_attributes; }

private:
    adapter::DOMDocument* m_pXMLDoc;
    std::vector<adapter::DOMElement*> m_pRowNodes;
    bool m_fetched = false;
    adapter::DOMNamedNodeMap* m_attributes = nullptr;
    size_t m_index = 0;
    int m_row = 0;
};

class XLSXSheet {
public:
    XLSXSheet(const sdstring& sheetPath, ZipCompression* zip, const ISettings* settings, const SettingsMap& settingsMap,
              sdng::IProgress* progress);
    ~XLSXSheet();
    XLSXSheet(const XLSXSheet&) = delete;
    XLSXSheet& operator=(const XLSXSheet&) = delete;

    // The stream, the drawing list and the picture list are required.
    void Read(IOptimizableStream* stream, std::vector<sdstring>* drawingPaths, std::vector<OXMLPicInfo>* picInfos,
              std::vector<std::shared_ptr<NestedInfo>>& nested, std::vector<OOEmbeddedInfo>& embedded,
              const XLSXLocalImageHelper& localImages, const XLSXSheetInfo& sheetInfo,
              ICreateOptimizableImage* factory);
    void load(std::vector<OXMLPicInfo>* picInfos, std::vector<std::shared_ptr<NestedInfo>>& nested,
              std::vector<OOEmbeddedInfo>& embedded, const XLSXLocalImageHelper& localImages,
              const XLSXSheetInfo& sheetInfo);

    // Writes a preview picture's new crop into the worksheet's VML drawing.
    void WriteEmbedded(ZipCompression* zip, const OOEmbeddedInfo& info, const SDRectangle<double>& crop);

    // The displayed size of a cell (or of the merged range it starts) in inches; false
    // when the worksheet has not exactly one sheet format.
    bool calculateCellDimensions(const sdstring& cellRef, double normalFontSize, double* pWidthInches,
                                 double* pHeightInches);

    sdstring EODrawingPath(const sdstring& sheetPath);
    sdstring GetImagePath(const sdstring& sheetPath, const sdstring& relId);
    void EOBinTarget(OOEmbeddedInfo& info, const sdstring& sheetPath);

    const std::vector<sdstring>& DrawingPaths() const { return m_drawingPaths; }

    // Turning an object into a drawing picture (only a stream that flattens calls these):
    // the picture goes into the sheet's drawing, made when there is none; the record gets
    // the drawing, the picture's relationship id and its shape id.
    void WriteFlattened(ZipCompression* zip, OOEmbeddedInfo& info, const SDRectangle<double>& crop,
                        std::vector<sdstring>& newDrawings);
    void DrawingFile(OOEmbeddedInfo& info, adapter::DOMElement* root, std::vector<sdstring>& newDrawings);
    // Removes the object element, its VML shape and, with the last object, the object list
    // and the legacy drawing.
    void DeleteOleObject(ZipCompression* zip, OOEmbeddedInfo& info);
    void RemoveFlattenedShapeElement(const OOEmbeddedInfo& info);
    void DeleteLegacyDrawing(OOEmbeddedInfo& info);
    sdstring CreateDrawingFile();
    // One more than the highest shape id of the drawing (at least 2).
    int CNvPrId(const sdstring& drawingPath);
    void CreateDrawingRelsFile(const sdstring& relsPath);

private:
    void getRefIds();
    void getDrawings();
    void getNestedEmbeddedInfos(std::vector<std::shared_ptr<NestedInfo>>& nested,
                                std::vector<OOEmbeddedInfo>& embedded);
    void getPicsInCells(std::vector<OXMLPicInfo>* picInfos, const XLSXLocalImageHelper& localImages,
                        const XLSXSheetInfo& sheetInfo);
    void registerPreview(OOEmbeddedInfo& info, std::vector<OOEmbeddedInfo>& embedded);
    void reload();

    DOMImpl m_DOMImpl;
    adapter::DOMDocument* m_pXMLDoc = nullptr;
    ZipCompression* m_pZip;
    TempFile m_tempFile;
    sdstring m_sheetPath;
    bool m_fLoaded = false;
    std::vector<sdstring> m_drawingIds;
    std::vector<sdstring> m_drawingPaths;
    ICreateOptimizableImage* m_pICreateOptImage = nullptr;
    IOptimizableStream* m_pIOptStream = nullptr;
    const ISettings* m_pSettings;
    const SettingsMap& m_settingsMap;
    sdng::IProgress* m_pProgress;
};
