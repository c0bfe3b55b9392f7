// Reads an enhanced metafile's records for the bitmap decision.
#pragma once

#include "image/MetafileReader.h"

class EMFReader : public MetafileReader {
public:
    // Reads the whole metafile; a short read fails with UnexpectedEOFException.
    explicit EMFReader(InputStream& in);
    bool rasterImage() override;
    bool AdvancedMode() const override { return m_advancedMode; }
    const SDRectangle<long>& frame() const { return m_frame; }
    bool emfPlusDual() const { return m_emfPlusDual; }
    bool emfPlusOnly() const { return m_emfPlusOnly; }

private:
    // False (and the metafile unusable) when the record cannot hold its fixed part; false
    // too after the end record and after a record that shows EMF+ drawing.
    bool readRecord(bool first) override;

    SDRectangle<long> m_frame;
    bool m_advancedMode = false;
    bool m_emfPlusDual = false;
    bool m_emfPlusOnly = false;
};
