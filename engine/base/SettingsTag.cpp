/*
 * Packs settings into tag bytes and reads them back, driven by the settings table: each field
 * names its byte and mask for each layout, and fields without a slot are passed over. Encoding and
 * decoding walk the same table and share its length calculation, so a changed slot alters both.
 * The two comparisons work on settings values rather than bytes, typically those a decoded tag
 * supplied.
 */
#include "base/SettingsTag.h"

#include <cstdint>

namespace sldcengine {

namespace {

const TagSlot& slotOf(const SettingField& field, TagLayout layout)
{
    return layout == TagLayout::Office ? field.officeTag : field.pdfTag;
}

// A mask above 0xFF spreads the slot over its byte and the following one, low byte first.
bool twoBytes(const TagSlot& slot)
{
    return slot.mask > 0xFF;
}

size_t lengthOf(TagLayout layout)
{
    // The furthest slot decides: a two-byte slot at byte 5 makes the length at least 7.
    size_t length = 0;
    for (const SettingField& field : kSettingFields) {
        const TagSlot& slot = slotOf(field, layout);
        if (slot.present())
            length = std::max(length, static_cast<size_t>(slot.byte) + (twoBytes(slot) ? 2 : 1));
    }
    return length;
}

bool compared(const TagSlot& slot, bool presentation)
{
    switch (slot.comparison) {
    case TagComparison::PresentationsOnly:
        return presentation;
    case TagComparison::OthersOnly:
        return !presentation;
    case TagComparison::Always:
        break;
    }
    return true;
}

} // namespace

std::vector<unsigned char> encodeSettingsTag(TagLayout layout, const SettingsValues& values)
{
    std::vector<unsigned char> bytes(lengthOf(layout), 0);
    for (const SettingField& field : kSettingFields) {
        const TagSlot& slot = slotOf(field, layout);
        if (!slot.present())
            continue;
        // Numbers are masked but not shifted, so bits outside the mask are lost: with mask 0xFF,
        // 300 is stored as 44 and -1 comes back as 255.
        uint32_t bits = 0;
        if (field.kind == SettingKind::Flag)
            bits = values.*field.flag ? slot.mask : 0;
        else if (field.kind == SettingKind::Whole)
            bits = static_cast<uint32_t>(values.*field.whole) & slot.mask;
        // Merged with OR because several fields may share a byte; this relies on the buffer
        // starting as zeros.
        bytes[slot.byte] |= static_cast<unsigned char>(bits & 0xFF);
        if (twoBytes(slot))
            bytes[slot.byte + 1] |= static_cast<unsigned char>((bits >> 8) & 0xFF);
    }
    return bytes;
}

bool decodeSettingsTag(TagLayout layout, const unsigned char* bytes, size_t length, SettingsValues& values)
{
    // The exact length also keeps every slot access below within the buffer.
    if (length != lengthOf(layout))
        return false;
    for (const SettingField& field : kSettingFields) {
        const TagSlot& slot = slotOf(field, layout);
        if (!slot.present())
            continue;
        uint32_t bits = bytes[slot.byte];
        if (twoBytes(slot))
            bits |= static_cast<uint32_t>(bytes[slot.byte + 1]) << 8;
        bits &= slot.mask;
        // Encoding sets all bits of a flag's mask, but a single one is enough to read it as on.
        if (field.kind == SettingKind::Flag)
            values.*field.flag = bits != 0;
        else if (field.kind == SettingKind::Whole)
            values.*field.whole = static_cast<int32_t>(bits);
    }
    return true;
}

bool sameTaggedSettings(TagLayout layout, const SettingsValues& a, const SettingsValues& b)
{
    for (const SettingField& field : kSettingFields)
        if (slotOf(field, layout).present() && field.valueIn(a) != field.valueIn(b))
            return false;
    return true;
}

// The test is one-sided: a number going from 80 to 60 gives true, while 60 to 80, an equal number
// or a flag switched off does not. One qualifying field is enough.
bool asksMoreThanTagged(TagLayout layout, const SettingsValues& now, const SettingsValues& tagged, bool presentation)
{
    for (const SettingField& field : kSettingFields) {
        const TagSlot& slot = slotOf(field, layout);
        if (!slot.present() || !compared(slot, presentation))
            continue;
        if (field.kind == SettingKind::Flag && now.*field.flag && !(tagged.*field.flag))
            return true;
        if (field.kind == SettingKind::Whole && now.*field.whole < tagged.*field.whole)
            return true;
    }
    return false;
}

} // namespace sldcengine
