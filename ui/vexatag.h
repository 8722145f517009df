#pragma once
// A number a form gives a control to tell it apart from its siblings (the keys of a keypad, the children a
// group box widens).
#include <QObject>
#include <QVariant>

namespace kivo {

inline int Tag(const QObject *object)
{
    return object ? object->property("tag").toInt() : 0;
}

inline void SetTag(QObject *object, int tag)
{
    object->setProperty("tag", tag);
}

} // namespace kivo
