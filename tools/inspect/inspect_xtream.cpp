// `qev-inspect xtream`: the Xtream Codes client's counterpart of `qev-inspect m3u`.
#include "inspect.h"

QCoro::Task<int> inspectXtream(QString server, QString user, QString password, InspectOptions options)
{
    Q_UNUSED(server);
    Q_UNUSED(user);
    Q_UNUSED(password);
    Q_UNUSED(options);
    std::fputs("qev-inspect: the xtream command is not built yet\n", stderr);
    co_return 2;
}
