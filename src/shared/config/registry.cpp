#include "shared/config/registry.h"

#include <QtGlobal>

Registry::~Registry()
{
    for (auto it = m_built.rbegin(); it != m_built.rend(); ++it)
        m_entries.at(*it).instance.reset();
}

Registry &Registry::instance()
{
    static Registry registry;
    return registry;
}

QStringList Registry::registrationOrder() const
{
    QStringList names;
    for (const auto &type : m_order)
        names << QString::fromLatin1(m_entries.at(type).name);
    return names;
}

void Registry::missing(const char *typeName)
{
    qFatal("Registry: no entry for type %s", typeName);
}
