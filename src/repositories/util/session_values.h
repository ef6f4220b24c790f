#pragma once

#include <QString>

// Process-wide current values shared between repositories and screens. The persisted copies
// live in the core box; these are what the running program uses.
struct SessionValues
{
    // How the maker's service knows this device (sent as "mac_address" in the device-record
    // request); set by UtilRepository::getDeviceId.
    QString deviceId;
    // The device key given by the service; set from the core box by getDeviceId and by the
    // playlist repository after a device record.
    QString deviceKey;
    // The address the service confirmed for this device; set by the playlist repository (and
    // the splash screen). Sent in every request but the device record.
    QString deviceAddress;
    // Code of the interface language; set by the playlist repository at start and by
    // LocalizationBloc on a language change.
    QString languageCode;
};
