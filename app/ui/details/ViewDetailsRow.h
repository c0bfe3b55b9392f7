// One display row of the details window: a section heading or a label with its value.
#pragma once

#include <QString>

namespace sda {

struct ViewDetailsRow {
    enum Kind { SectionHeader, Data };

    QString id; // unique within one list; the table's row identity
    Kind kind = Data;
    QString left;
    QString right;
    bool isTotal = false; // data rows only
    bool isIndented = false; // data rows only: a member of a category

    static ViewDetailsRow sectionHeader(QString id, QString left, QString right)
    {
        return {std::move(id), SectionHeader, std::move(left), std::move(right), false, false};
    }
    static ViewDetailsRow data(QString id, QString left, QString right, bool isTotal, bool isIndented)
    {
        return {std::move(id), Data, std::move(left), std::move(right), isTotal, isIndented};
    }
    bool operator==(const ViewDetailsRow& o) const
    {
        return id == o.id && kind == o.kind && left == o.left && right == o.right && isTotal == o.isTotal &&
               isIndented == o.isIndented;
    }
};

} // namespace sda
