#pragma once
// The data-aware buttons: a button (TVEXADBButton) and a tool button (TVEXADBToolbutton) that run one action
// on a dataset when clicked (move to the first, prior, next or last row, insert, append, edit, post, cancel,
// delete, refresh) and enable themselves only while that action is possible. A custom button runs nothing;
// its form handles the click.
//
//   btnFirst->SetDataSource(&qryClosings);        // the form binds its navigation buttons to a list
//   btnFirst->SetDBButtonType(TVEXADBButtonType::dbFirst);
#include "ui/vexabutton.h"
#include "ui/vexadatalink.h"

namespace kivo {

enum class TVEXADBButtonType {
    dbCustom,
    dbFirst,
    dbPrior,
    dbNext,
    dbLast,
    dbInsert,
    dbAppend,
    dbEdit,
    dbPost,
    dbCancel,
    dbDelete,
    dbRefresh
};

// The dataset side of a data-aware button: which action, whether it can run, running it.
class TVEXADBButtonLink
{
public:
    explicit TVEXADBButtonLink(QAbstractButton *button);

    db::DataSet *DataSource() const { return FLink.DataSet(); }
    void SetDataSource(db::DataSet *dataSet) { FLink.SetDataSet(dataSet); }
    TVEXADBButtonType ButtonType() const { return FType; }
    void SetButtonType(TVEXADBButtonType type);

    // Whether the action can run in the dataset's present state (always for a custom button, which runs nothing).
    bool CanRun() const;
    // Runs the action; a failure (a row that cannot be written, for one) is shown to the user and logged, and
    // the dataset stays as the failed operation left it. False when nothing was done.
    bool Run();

private:
    void UpdateEnabled();

    QAbstractButton *FButton;
    TVEXADataLink FLink;
    TVEXADBButtonType FType = TVEXADBButtonType::dbCustom;
};

// A data-aware touch button in the standard scheme, with a lighter start of its hot and pressed faces.
class TVEXADBButton : public TVEXAGlowButton
{
    Q_OBJECT
public:
    explicit TVEXADBButton(QWidget *parent = nullptr);
    TVEXADBButton(const QString &caption, QWidget *parent = nullptr);

    db::DataSet *DataSource() const { return FDB.DataSource(); }
    void SetDataSource(db::DataSet *dataSet) { FDB.SetDataSource(dataSet); }
    TVEXADBButtonType DBButtonType() const { return FDB.ButtonType(); }
    void SetDBButtonType(TVEXADBButtonType type) { FDB.SetButtonType(type); }

    bool TransparentLayout() const { return FTransparentLayout; }
    void SetTransparentLayout(bool value) { FTransparentLayout = value; }

    static TVEXAButtonAppearance DBAppearance();

private:
    TVEXADBButtonLink FDB{this};
    bool FTransparentLayout = false;
};

// A data-aware button of a tool row, in the tool-button scheme with its warning look.
class TVEXADBToolbutton : public TVEXAToolbutton
{
    Q_OBJECT
public:
    explicit TVEXADBToolbutton(QWidget *parent = nullptr);
    TVEXADBToolbutton(const QString &caption, QWidget *parent = nullptr);

    db::DataSet *DataSource() const { return FDB.DataSource(); }
    void SetDataSource(db::DataSet *dataSet) { FDB.SetDataSource(dataSet); }
    TVEXADBButtonType DBButtonType() const { return FDB.ButtonType(); }
    void SetDBButtonType(TVEXADBButtonType type) { FDB.SetButtonType(type); }

private:
    TVEXADBButtonLink FDB{this};
};

} // namespace kivo
