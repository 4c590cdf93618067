#pragma once
// Finds a named child (a widget, an action) that the test cannot do without. A missing one ends
// the run with a message that says which name and type were looked for, under which object, and
// which names of that type are there instead: a renamed component shows at once rather than as a
// crash on a null pointer further down.
#include <QObject>
#include <source_location>

class QWidget;

namespace support {

[[noreturn]] void missingChild(const QObject *parent, const QMetaObject &type, const char *name,
                               const std::source_location &where);

template <class T = QWidget>
T *child(const QObject *parent, const char *name,
         const std::source_location &where = std::source_location::current())
{
    if (parent)
        if (T *found = parent->findChild<T *>(QLatin1String(name)))
            return found;
    missingChild(parent, T::staticMetaObject, name, where);
}

} // namespace support
