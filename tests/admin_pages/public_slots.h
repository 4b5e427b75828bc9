// The public slots a page class declares itself, as "signature -> result type", in declaration order.
#pragma once

#include <QMetaMethod>
#include <QMetaObject>
#include <QStringList>

inline QStringList publicSlotsOf(const QMetaObject* meta)
{
    QStringList found;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Public)
            found << QString::fromLatin1(method.methodSignature()) + " -> " + method.typeName();
    }
    return found;
}
