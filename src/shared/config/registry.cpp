#include "shared/config/registry.h"

#include <QtGlobal>

Registry::~Registry()
{
    clear();
}

void Registry::clear()
{
    // One at a time from the back: a destructor may still ask for what was built before it.
    while (!m_built.empty()) {
        const std::type_index last = m_built.back();
        m_built.pop_back();
        m_entries.at(last).instance.reset();
    }
    for (auto &[type, entry] : m_entries)
        if (!entry.factory)
            entry.instance.reset();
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
