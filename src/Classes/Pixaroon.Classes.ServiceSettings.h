#pragma once
// Values that belong to the build (cmake cache → BuildConfig.h), each overridable at run time
// through the environment where one is named. None of them is ever logged.

#include <QString>

// Host (and optional ":port") of the upload service; $PIXAROON_SERVICE_HOST overrides.
QString ServiceHost();
// Host of the service's FTP endpoint; $PIXAROON_SERVICE_FTP_HOST overrides.
QString ServiceFTPHost();
// A CA bundle file to trust besides the system's; $PIXAROON_CA_BUNDLE, else empty.
QString ServiceCABundle();
// The user name and password of the service when nobody is signed in.
QString SignOutLogin();
// The anonymous login of the service's FTP endpoint.
QString ServiceFTPUser();
QString ServiceFTPPassword();
