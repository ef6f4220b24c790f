#include "shared/utils/logging.h"

// Below critical by default: nothing is printed until a rule turns a category on.
Q_LOGGING_CATEGORY(lcStore, "qev.store", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcCatalogue, "qev.catalogue", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcPlaylist, "qev.playlist", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcPlayer, "qev.player", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcNet, "qev.net", QtCriticalMsg)
