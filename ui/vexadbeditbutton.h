#pragma once
// TVEXADBEditButton: an edit field bound to a field of a dataset, with a button at its right edge (OnClickBtn).
// Typing puts the dataset into edit state; the text goes into the field when editing finishes (Enter, leaving
// the field) or, at the latest, when the dataset posts. A text the field cannot take is refused with the data
// layer's message and stays in the field for correction; a post then fails instead of writing the old value.
#include "ui/vexabutton.h"
#include "ui/vexadatalink.h"

#include <QLineEdit>

#include <optional>

namespace kivo {

class TVEXAImageList;

class TVEXADBEditButton : public QLineEdit
{
    Q_OBJECT
public:
    explicit TVEXADBEditButton(QWidget *parent = nullptr);
    ~TVEXADBEditButton() override;

    db::DataSet *DataSource() const { return FLink.DataSet(); }
    void SetDataSource(db::DataSet *dataSet) { FLink.SetDataSet(dataSet); }
    QString DataField() const { return FLink.FieldName(); }
    void SetDataField(const QString &fieldName) { FLink.SetFieldName(fieldName); }

    // The button's picture: image ImagesIndex of Images (the edit is then at least 21 pixels high); without
    // one the button shows an ellipsis.
    const TVEXAImageList *Images() const { return FImages; }
    void SetImages(const TVEXAImageList *images);
    int ImagesIndex() const { return FImagesIndex; }
    void SetImagesIndex(int index);
    // The button takes the edit's colour at rest and turns blue under the mouse; switched off, it gets back
    // the colours it had before.
    bool ButtonTransparent() const { return FButtonTransparent; }
    void SetButtonTransparent(bool value);

    TVEXAGlowButton *Button() const { return FButton; }

    // Puts typed text into the field now. False, after showing why, when the field refuses it.
    bool UpdateRecord();

Q_SIGNALS:
    void OnClickBtn();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void DataChanged();
    void Edited();
    void WriteField(); // throws the data layer's error when the field refuses the text
    void ApplyGlyph();
    void PlaceButton();

    TVEXAFieldDataLink FLink;
    TVEXAGlowButton *FButton = nullptr;
    const TVEXAImageList *FImages = nullptr;
    int FImagesIndex = -1;
    bool FButtonTransparent = false;
    // The button's colours before it became transparent: normal face, border, hot and pressed face.
    struct KeptColors
    {
        TVEXAButtonAppearance::Face Normal;
        TColor Border;
        TVEXAButtonAppearance::Face Hot;
        TVEXAButtonAppearance::Face Down;
    };
    std::optional<KeptColors> FKept;
    bool FModified = false; // typed text not yet in the field
    bool FWriting = false;
};

} // namespace kivo
