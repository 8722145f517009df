#include "platform/report/templatestore.h"

#include "platform/db/query.h"

using namespace Qt::StringLiterals;

namespace kivo::report {

namespace {
const QString kNames = u"SELECT NAME FROM REGISTRY WHERE MAINKEY = :KEY AND VAL_TYP > 1 ORDER BY NAME"_s;
const QString kBlob = u"SELECT VAL_BLOB FROM REGISTRY WHERE MAINKEY = :KEY AND NAME = :NAME"_s;
const QString kSave = u"INSERT INTO REGISTRY (MAINKEY, NAME, VAL_BLOB, VAL_TYP) VALUES (:KEY, :NAME, :BLOB, :TYP) "
                      "ON DUPLICATE KEY UPDATE VAL_BLOB = VALUES(VAL_BLOB), VAL_TYP = VALUES(VAL_TYP)"_s;
} // namespace

QStringList TTemplateStore::Names(const QString &MainKey) const
{
    db::Query q(FConnection);
    q.SQL().SetText(kNames);
    q.ParamByName(u"KEY"_s).SetAsString(MainKey);
    q.Open();
    QStringList names;
    for (q.First(); !q.Eof(); q.Next())
        names << q.FieldByName(u"NAME"_s).AsString();
    return names;
}

std::optional<QByteArray> TTemplateStore::Blob(const QString &MainKey, const QString &Name) const
{
    db::Query q(FConnection);
    q.SQL().SetText(kBlob);
    q.ParamByName(u"KEY"_s).SetAsString(MainKey);
    q.ParamByName(u"NAME"_s).SetAsString(Name);
    q.Open();
    if (q.IsEmpty())
        return std::nullopt;
    const QVariant v = q.FieldByName(u"VAL_BLOB"_s).Value();
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
}

std::optional<TReportTemplate> TTemplateStore::Load(const QString &MainKey, const QString &Name,
                                                    QString *Error) const
{
    const std::optional<QByteArray> blob = Blob(MainKey, Name);
    if (!blob) {
        if (Error)
            *Error = u"Die Druckvorlage „%1“ gibt es nicht."_s.arg(Name);
        return std::nullopt;
    }
    return ReadTemplate(*blob, Error);
}

bool TTemplateStore::Save(const QString &MainKey, const QString &Name, const TReportTemplate &Template,
                          QString *Error) const
{
    if (const std::optional<QByteArray> old = Blob(MainKey, Name); old && !old->isEmpty() && !ReadTemplate(*old)) {
        if (Error)
            *Error = u"Unter dem Namen „%1“ ist eine Druckvorlage in einem anderen Format gespeichert; sie wird "
                     "nicht überschrieben. Speichern Sie die Vorlage unter einem neuen Namen."_s.arg(Name);
        return false;
    }
    db::Sql s(FConnection);
    s.SQL().SetText(kSave);
    s.ParamByName(u"KEY"_s).SetAsString(MainKey);
    s.ParamByName(u"NAME"_s).SetAsString(Name);
    s.ParamByName(u"BLOB"_s).SetAsBlob(WriteTemplate(Template));
    s.ParamByName(u"TYP"_s).SetAsInteger(kTemplateValTyp);
    s.Execute();
    return true;
}

} // namespace kivo::report
