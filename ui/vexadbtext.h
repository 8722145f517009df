#pragma once
// TVEXADBText: a label that shows the display text of one field of a dataset, with optional padding and a frame.
// It is bound to a dataset and a field name (DataSource, DataField), or to any other IVEXAFieldLink.
#include "ui/vexacolor.h"
#include "ui/vexadatalink.h"

#include <QLabel>

#include <memory>

namespace kivo {

class TVEXADBText : public QLabel
{
    Q_OBJECT
public:
    explicit TVEXADBText(QWidget *parent = nullptr);
    ~TVEXADBText() override;

    // The dataset and the field shown; the label follows the dataset's notices. Without a dataset the label
    // says that it is not bound.
    db::DataSet *DataSource() const;
    void SetDataSource(db::DataSet *dataSet);
    QString DataField() const;
    void SetDataField(const QString &fieldName);

    // Another source of the text. The link is not owned; the caller keeps it alive while it is set and calls
    // DataChanged when the field or the current row changes. A null link unbinds the label.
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
    TVEXAFieldDataLink &OwnLink();

    std::unique_ptr<TVEXAFieldDataLink> FOwnLink;
    IVEXAFieldLink *FLink = nullptr;
    int FWhiteSpaces = 0;
    TColor FBorderColor = 0x999999;
    bool FBorder = true;
};

} // namespace kivo
