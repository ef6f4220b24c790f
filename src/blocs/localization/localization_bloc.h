#pragma once

#include "blocs/localization/localization_state.h"
#include "blocs/state_holder.h"

#include <QObject>

class Registry;
class StorageRepository;
class UtilRepository;

// Switches the interface language: stores the choice, installs the language's word table and
// publishes SELECT, then SELECTED.
class LocalizationBloc : public QObject, public StateHolder<LocalizationBloc, LocalizationState>
{
    Q_OBJECT
    Q_PROPERTY(LocalizationState state READ state NOTIFY stateChanged)
public:
    explicit LocalizationBloc(Registry &registry, QObject *parent = nullptr);

    Q_INVOKABLE void selectLanguage(const QString &code) { add(SelectLanguage{code}); }
    void add(const SelectLanguage &event);

signals:
    void stateChanged(const LocalizationState &state);

private:
    void onSelectLanguage(const SelectLanguage &event);

    StorageRepository &m_storage;
    UtilRepository &m_util; // holds the current language code
};
