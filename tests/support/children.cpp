/*
 * Ends the run for a child that support::child could not find. It lists the object names of every
 * descendant of parent that is of the looked-for type or a subclass of it, sorted and without
 * unnamed ones, and passes them to qFatal with the caller's file and line, the type and the
 * missing name. A null parent is reported as "no object" with no names.
 */
#include "children.h"

#include <QStringList>

namespace support {

void missingChild(const QObject *parent, const QMetaObject &type, const char *name,
                  const std::source_location &where)
{
    QStringList present;
    if (parent) {
        for (const QObject *o : parent->findChildren<QObject *>())
            if (type.cast(o) && !o->objectName().isEmpty())
                present << o->objectName();
    }
    present.sort();
    const QString under = parent ? QStringLiteral("%1 \"%2\"").arg(QLatin1String(parent->metaObject()->className()),
                                                                 parent->objectName())
                                 : QStringLiteral("no object");
    qFatal("%s:%u: no %s named \"%s\" under %s; the named ones there: %s", where.file_name(), where.line(),
           type.className(), name, qPrintable(under),
           present.isEmpty() ? "none" : qPrintable(present.join(QStringLiteral(", "))));
}

} // namespace support
