#pragma once
// TVEXADBText: a label that shows the display text of one field of a dataset, with optional padding and a frame.
// The field is reached through IVEXAFieldLink, which the data layer implements over its datasets.
#include "ui/vexacolor.h"

#include <QLabel>

namespace kivo {

class IVEXAFieldLink
{
public:
    virtual ~IVEXAFieldLink() = default;
    // Whether the link names a field that the dataset has.
    virtual bool HasField() const = 0;
    // The field's text as the dataset displays it.
    virtual QString FieldDisplayText() const = 0;
};

class TVEXADBText : public QLabel
{
    Q_OBJECT
public:
    explicit TVEXADBText(QWidget *parent = nullptr);

    // The link is not owned; the caller keeps it alive while it is set and calls DataChanged when the field
    // or the current row changes.
    IVEXAFieldLink *DataLink() const { return FLink; }
    void SetDataLink(IVEXAFieldLink *link);
    void DataChanged();

    int WhiteSpaces() const { return FWhiteSpaces; }
    void SetWhiteSpaces(int value);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor value);
    bool Border() const { return FBorder; }
    void SetBorder(bool value);
    void SetAlignment(Qt::Alignment alignment);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    IVEXAFieldLink *FLink = nullptr;
    int FWhiteSpaces = 0;
    TColor FBorderColor = 0x999999;
    bool FBorder = true;
};

} // namespace kivo
