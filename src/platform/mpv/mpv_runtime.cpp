/*
 * Probes libmpv once with null video and audio outputs, so no window or sound device is needed,
 * and reports why the core could not start.
 */
#include "platform/mpv/mpv_runtime.h"

#include <clocale>
#include <mpv/client.h>

bool initialiseMpvRuntime(QString *error)
{
    // libmpv refuses to create a handle under a numeric locale other than "C".
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *handle = mpv_create();
    if (!handle) {
        if (error)
            *error = QStringLiteral("mpv_create failed");
        return false;
    }
    mpv_set_option_string(handle, "vo", "null");
    mpv_set_option_string(handle, "ao", "null");
    const int status = mpv_initialize(handle);
    // The probe core is destroyed before the status is checked, so it never outlives this call.
    mpv_terminate_destroy(handle);
    if (status < 0) {
        if (error)
            *error = QString::fromUtf8(mpv_error_string(status));
        return false;
    }
    return true;
}
