#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

// A typed registry of lazy singletons: one instance per type, built on first request by the
// factory registered for it, and kept until the registry goes away. Constructors receive the
// registry and fetch their collaborators from it.
class Registry
{
public:
    Registry() = default;
    ~Registry();
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    // The process-wide registry of the running program.
    static Registry &instance();

    template <typename T> void registerLazy(std::function<std::unique_ptr<T>(Registry &)> factory)
    {
        Entry &entry = m_entries[std::type_index(typeid(T))];
        entry.name = typeid(T).name();
        entry.factory = [factory = std::move(factory)](Registry &r) -> Holder {
            std::unique_ptr<T> made = factory(r);
            T *raw = made.release();
            return Holder(raw, [](void *p) { delete static_cast<T *>(p); });
        };
        m_order.push_back(std::type_index(typeid(T)));
    }

    // Registers a type constructed with the registry itself.
    template <typename T> void registerLazy()
    {
        registerLazy<T>([](Registry &r) { return std::make_unique<T>(r); });
    }

    // Registers an instance that already exists; the registry does not own it.
    template <typename T> void registerInstance(T *instance)
    {
        Entry &entry = m_entries[std::type_index(typeid(T))];
        entry.name = typeid(T).name();
        entry.instance = Holder(instance, [](void *) {});
        m_order.push_back(std::type_index(typeid(T)));
    }

    template <typename T> T &get()
    {
        auto it = m_entries.find(std::type_index(typeid(T)));
        if (it == m_entries.end())
            missing(typeid(T).name());
        Entry &entry = it->second;
        if (!entry.instance) {
            if (!entry.factory) // an outside instance the registry was cleared of
                missing(entry.name);
            entry.instance = entry.factory(*this);
            m_built.push_back(std::type_index(typeid(T)));
        }
        return *static_cast<T *>(entry.instance.get());
    }

    template <typename T> bool isRegistered() const
    {
        return m_entries.count(std::type_index(typeid(T))) > 0;
    }

    template <typename T> bool isBuilt() const
    {
        auto it = m_entries.find(std::type_index(typeid(T)));
        return it != m_entries.end() && it->second.instance != nullptr;
    }

    // Destroys every instance built so far, in reverse order of building; instances registered
    // from outside are forgotten. Everything the registry builds holds Qt objects (database
    // connections, sockets, threads), so the program calls this while its application object
    // still lives. Safe to call twice; the destructor calls it too.
    void clear();

    // Type names in registration order (for diagnostics and tests).
    QStringList registrationOrder() const;

private:
    using Holder = std::unique_ptr<void, void (*)(void *)>;
    struct Entry
    {
        const char *name{nullptr};
        std::function<Holder(Registry &)> factory;
        Holder instance{nullptr, [](void *) {}};
    };

    [[noreturn]] static void missing(const char *typeName);

    std::unordered_map<std::type_index, Entry> m_entries;
    std::vector<std::type_index> m_order;
    std::vector<std::type_index> m_built; // instances are destroyed in reverse order of building
};
