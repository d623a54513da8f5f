#include "localizationtable.h"

#include <QStringView>

#include <utility>

namespace Corvane {

namespace {

struct Entry
{
    QStringView key;
    QStringView text;
};

// In the table's order.
constexpr Entry kEnglish[] = {
    {u"password", u"Password"},
    {u"name", u"Name"},
    {u"vpn", u"VPN"},
    {u"account", u"Account"},
    {u"settings", u"Settings"},
    {u"delete", u"Delete"},
    {u"connect", u"Connect"},
    {u"disconnect", u"Disconnect"},
    {u"connected", u"Connected"},
    {u"notConnected", u"Not connected"},
    {u"home", u"Home"},
    {u"connecting", u"Connecting..."},
    {u"disconnecting", u"Disconnecting..."},
    {u"logout", u"Logout"},
    {u"notifications", u"Notifications"},
    {u"autoConnect", u"Auto-connect"},
    {u"killSwitch", u"Kill switch"},
    {u"connection", u"Connection"},
    {u"autoConnectIosHint",
     u"Connects when you open the app and reconnects by itself if the connection drops, even while the app is closed."},
    {u"autoConnectAndroidHint", u"Connects when you open the app and after the device restarts."},
    {u"autoConnectDesktopHint", u"Connects to your last location when the app starts."},
    {u"autoConnectWhileRunningHint",
     u"Connects when you open the app and reconnects by itself if the connection drops while the app is running."},
    {u"autoConnectPausedHint",
     u"You pressed Disconnect, so the VPN stays off for now. It connects again when you press Connect, or close the app and open it again."},
    {u"autoConnectWaitingHint",
     u"Connects when you open the app. Once the VPN is connected, it also reconnects by itself if the connection drops."},
    {u"autoConnectConnecting", u"Auto-connect is on. Connecting now."},
    {u"autoConnectStartsNext", u"Auto-connect is on. The VPN connects the next time you open the app."},
    {u"autoConnectFailed", u"Auto-connect could not connect."},
    {u"vpnCouldNotReconnect",
     u"The VPN could not reconnect. Disconnect it on the VPN screen to restore your internet."},
    {u"vpnReconnectStopped",
     u"The VPN could not reconnect, so it was switched off to keep your internet working. Tap Connect to try again."},
    {u"vpnReconnectNotice",
     u"The VPN could not reconnect and your internet may be blocked. Open the app to restore it."},
    {u"killSwitchIosHint", u"Blocks internet access if the VPN connection drops, until it is back or you disconnect."},
    {u"killSwitchAndroidHint",
     u"Android does this itself. In the system VPN settings, open {brand} and turn on \"Always-on VPN\" and \"Block connections without VPN\"."},
    {u"killSwitchAndroidOn", u"On in the system settings: Android blocks connections without the VPN."},
    {u"killSwitchNoSystemSettings",
     u"This device has no system VPN settings, so a kill switch is not available on it."},
    {u"openSystemVpnSettings", u"Open system VPN settings"},
    {u"killSwitchReconnectTitle", u"Reconnect the VPN?"},
    {u"killSwitchReconnectBody", u"The VPN has to reconnect for this change. It will be back in a few seconds."},
    {u"reconnect", u"Reconnect"},
    {u"killSwitchFailed", u"The kill switch could not be changed. Please try again."},
    {u"tapToCancel", u"Tap to cancel"},
    {u"launchOnStartup", u"Launch on Startup"},
    {u"language", u"Language"},
    {u"about", u"About"},
    {u"cancel", u"Cancel"},
    {u"error", u"Error"},
    {u"retry", u"Retry"},
    {u"connectionDuration", u"Connection Duration"},
    {u"realIp", u"Real IP"},
    {u"vpnIp", u"VPN IP"},
    {u"protocol", u"Protocol"},
    {u"back", u"Back"},
    {u"english", u"English"},
    {u"arabic", u"Arabic"},
    {u"theme", u"Theme"},
    {u"light", u"Light"},
    {u"dark", u"Dark"},
    {u"system", u"System"},
    {u"version", u"Version"},
    {u"termsOfService", u"Terms of Service"},
    {u"privacyPolicy", u"Privacy Policy"},
    {u"location", u"Location"},
    {u"bytesUploaded", u"Uploaded"},
    {u"bytesDownloaded", u"Downloaded"},
    {u"signIn", u"Sign in"},
    {u"tapToConnect", u"Tap to connect"},
    {u"searchServers", u"Search servers..."},
    {u"all", u"All"},
    {u"noServersInRegion", u"No servers available in this region"},
    {u"noServersMatch", u"No servers match your search"},
    {u"serverList", u"Servers"},
    {u"simulatedTunnel", u"Simulated connection: your traffic is not protected."},
    {u"vpnSettingsNotSaved",
     u"The VPN settings could not be saved in {folder}. Check that this folder exists and that you can write to it, then press Connect again."},
    {u"signInNotSaved",
     u"Your sign-in could not be saved in {folder}, so you will have to sign in again next time. Check that this folder exists and that you can write to it."},
    {u"couldNotLoadServers", u"Could not load servers. Please try again."},
    {u"serverUnavailable", u"Unavailable"},
    {u"noServerAvailable", u"No location is available right now. Please try again in a moment."},
    {u"openSettings", u"Open Settings"},
    {u"close", u"Close"},
    {u"appearance", u"Appearance"},
    {u"security", u"Security"},
    {u"biometricLock", u"Biometric Lock"},
    {u"biometricSubtitle", u"Require fingerprint or face to open app"},
    {u"biometricNotAvailable", u"Not available on this device"},
    {u"notificationsAlertHint",
     u"Shows a notification when the VPN connects, and alerts you if it drops while the app is open."},
    {u"comingSoon", u"Coming soon"},
    {u"logoutConfirm", u"Are you sure you want to logout?"},
    {u"unableToLoadProfile", u"Unable to load profile"},
    {u"supportWebsite", u"Support website"},
    {u"emailSupport", u"Email support"},
    {u"secureVpn", u"Secure VPN"},
    {u"authenticateToAccess", u"Authenticate to access {brand}"},
    {u"open", u"Open"},
    {u"username", u"Username"},
    {u"signInSubtitle", u"Use the VPN username and password from your provider"},
    {u"enterUsername", u"Please enter your username"},
    {u"enterPassword", u"Please enter your password"},
    {u"showPassword", u"Show password"},
    {u"hidePassword", u"Hide password"},
    {u"signInFailed", u"Sign-in failed. Please try again."},
    {u"help", u"Help"},
    {u"helpSubtitle", u"Contact your provider"},
    {u"copy", u"Copy"},
    {u"copied", u"Copied"},
    {u"noSupportContacts", u"Your provider has not published any support contact details yet."},
    {u"accountStatus", u"Status"},
    {u"statusActive", u"Active"},
    {u"statusSuspended", u"Suspended"},
    {u"statusExpired", u"Expired"},
    {u"accountSuspendedTitle", u"Account suspended"},
    {u"accountExpiredTitle", u"Subscription expired"},
    {u"getHelp", u"Get help"},
    {u"macAllowExtension",
     u"Allow the VPN in System Settings first: open System Settings, go to General, then Login Items & Extensions, and switch it on under Network Extensions. Then press Connect again."},
    {u"macMoveToApplications", u"Move the app into the Applications folder first, then open it from there."},
    {u"statusUnknown", u"Unknown"},
    {u"expires", u"Expires"},
    {u"noExpiry", u"No expiry date"},
    {u"memberSince", u"Member since"},
    {u"accountSuspendedMessage",
     u"Your account is suspended, so the VPN is not available. Please contact your provider."},
    {u"accountExpiredMessage",
     u"Your account has expired, so the VPN is not available. Please contact your provider to renew it."},
    {u"accountInactiveMessage",
     u"Your account is not active, so the VPN is not available. Please contact your provider."},
    {u"vpn_connection_failed", u"VPN connection failed. Please try again in a moment."},
    {u"appVersion", u"App version"},
    {u"checkForUpdates", u"Check for updates"},
    {u"checkingForUpdates", u"Checking for updates..."},
    {u"upToDate", u"You have the latest version."},
    {u"updateCheckFailed", u"Could not check for updates. Please try again."},
    {u"updateAvailable", u"Update available"},
    {u"updateVersionLine", u"Version {new} is ready to install. You have version {current}."},
    {u"updateRequiredNote", u"This update is required to keep using the app."},
    {u"updateNow", u"Update now"},
    {u"updateLater", u"Later"},
    {u"updateTryAgain", u"Try again"},
    {u"updateDownloading", u"Downloading the update..."},
    {u"updateDownloadFailed", u"The update could not be downloaded. Check the internet connection and try again."},
    {u"updateFileInvalid", u"The downloaded file was not a valid update, so nothing was installed."},
    {u"updateBrowserFailed", u"The download page could not be opened."},
    {u"updateBrowserOpened", u"The download has opened in your browser. Install it, then start the app again."},
    {u"updateOpenInstallerAgain", u"Open installer again"},
    {u"updateOpenAgain", u"Open again"},
    {u"updateAllowTitle", u"Allow installs from this app"},
    {u"updateAllowBody",
     u"Your device asks for permission before {brand} can install its own update. Choose Open Settings, switch on \"Allow from this source\", then press Back to return here."},
    {u"updateAllowManual",
     u"To allow the update on a Fire TV: open Settings, My Fire TV, Developer options, Install unknown apps, and switch it on for {brand}. Then come back and choose Try again."},
    {u"updateAllowDeclined", u"Installs are still switched off for this app."},
    {u"updateManualHint", u"You can also install it yourself. Type this address into a browser or the Downloader app:"},
    {u"updateManualHintDesktop", u"You can also download it yourself from:"},
};

// Modern Standard Arabic. Product and platform names ("VPN", "Android",
// "Fire TV") stay in Latin script, as Arabic interfaces show them.
constexpr Entry kArabic[] = {
    {u"password", u"كلمة المرور"},
    {u"name", u"الاسم"},
    {u"vpn", u"VPN"},
    {u"account", u"الحساب"},
    {u"settings", u"الإعدادات"},
    {u"delete", u"حذف"},
    {u"connect", u"اتصال"},
    {u"disconnect", u"قطع الاتصال"},
    {u"connected", u"متصل"},
    {u"notConnected", u"غير متصل"},
    {u"home", u"الرئيسية"},
    {u"connecting", u"جارٍ الاتصال..."},
    {u"disconnecting", u"جارٍ قطع الاتصال..."},
    {u"logout", u"تسجيل الخروج"},
    {u"notifications", u"الإشعارات"},
    {u"autoConnect", u"الاتصال التلقائي"},
    {u"killSwitch", u"مفتاح الإيقاف الطارئ"},
    {u"connection", u"الاتصال"},
    {u"autoConnectIosHint", u"يتصل عند فتح التطبيق، ويعيد الاتصال تلقائيًا إذا انقطع، حتى عندما يكون التطبيق مغلقًا."},
    {u"autoConnectAndroidHint", u"يتصل عند فتح التطبيق وبعد إعادة تشغيل الجهاز."},
    {u"autoConnectDesktopHint", u"يتصل بآخر موقع استخدمته عند بدء تشغيل التطبيق."},
    {u"autoConnectWhileRunningHint", u"يتصل عند فتح التطبيق، ويعيد الاتصال تلقائيًا إذا انقطع ما دام التطبيق يعمل."},
    {u"autoConnectPausedHint",
     u"لقد ضغطت على «قطع الاتصال»، لذا ستبقى شبكة VPN متوقفة في الوقت الحالي. وستتصل مجددًا عندما تضغط على «اتصال»، أو عندما تغلق التطبيق ثم تفتحه من جديد."},
    {u"autoConnectWaitingHint", u"يتصل عند فتح التطبيق. وبعد أن تتصل شبكة VPN، يعيد الاتصال تلقائيًا أيضًا إذا انقطع."},
    {u"autoConnectConnecting", u"الاتصال التلقائي مفعّل. جارٍ الاتصال الآن."},
    {u"autoConnectStartsNext", u"الاتصال التلقائي مفعّل. ستتصل شبكة VPN في المرة القادمة التي تفتح فيها التطبيق."},
    {u"autoConnectFailed", u"تعذّر الاتصال تلقائيًا."},
    {u"vpnCouldNotReconnect",
     u"تعذّرت إعادة اتصال شبكة VPN. اضغط على «قطع الاتصال» في شاشة VPN لاستعادة اتصالك بالإنترنت."},
    {u"vpnReconnectStopped",
     u"تعذّرت إعادة اتصال شبكة VPN، لذا أُوقف تشغيلها للحفاظ على عمل اتصالك بالإنترنت. اضغط على «اتصال» للمحاولة مرة أخرى."},
    {u"vpnReconnectNotice", u"تعذّرت إعادة اتصال شبكة VPN وقد يكون اتصالك بالإنترنت محظورًا. افتح التطبيق لاستعادته."},
    {u"killSwitchIosHint", u"يحظر الوصول إلى الإنترنت إذا انقطع اتصال VPN، إلى أن يعود الاتصال أو تقطعه بنفسك."},
    {u"killSwitchAndroidHint",
     u"يتولى نظام Android ذلك بنفسه. في إعدادات VPN الخاصة بالنظام، افتح {brand} وفعّل «شبكة VPN قيد التشغيل دائمًا» و«حظر الاتصالات بدون شبكة VPN»."},
    {u"killSwitchAndroidOn", u"مفعّل في إعدادات النظام: يحظر نظام Android الاتصالات التي لا تمر عبر شبكة VPN."},
    {u"killSwitchNoSystemSettings",
     u"لا يحتوي هذا الجهاز على إعدادات VPN خاصة بالنظام، لذا لا يتوفر فيه مفتاح الإيقاف الطارئ."},
    {u"openSystemVpnSettings", u"فتح إعدادات VPN في النظام"},
    {u"killSwitchReconnectTitle", u"هل تريد إعادة اتصال شبكة VPN؟"},
    {u"killSwitchReconnectBody", u"يجب إعادة اتصال شبكة VPN لتطبيق هذا التغيير. وستعود خلال بضع ثوانٍ."},
    {u"reconnect", u"إعادة الاتصال"},
    {u"killSwitchFailed", u"تعذّر تغيير مفتاح الإيقاف الطارئ. يُرجى المحاولة مرة أخرى."},
    {u"tapToCancel", u"اضغط للإلغاء"},
    {u"launchOnStartup", u"التشغيل عند بدء تشغيل النظام"},
    {u"language", u"اللغة"},
    {u"about", u"حول التطبيق"},
    {u"cancel", u"إلغاء"},
    {u"error", u"خطأ"},
    {u"retry", u"إعادة المحاولة"},
    {u"connectionDuration", u"مدة الاتصال"},
    {u"realIp", u"عنوان IP الحقيقي"},
    {u"vpnIp", u"عنوان IP عبر VPN"},
    {u"protocol", u"البروتوكول"},
    {u"back", u"رجوع"},
    {u"english", u"الإنجليزية"},
    {u"arabic", u"العربية"},
    {u"theme", u"السمة"},
    {u"light", u"فاتح"},
    {u"dark", u"داكن"},
    {u"system", u"حسب النظام"},
    {u"version", u"الإصدار"},
    {u"termsOfService", u"شروط الخدمة"},
    {u"privacyPolicy", u"سياسة الخصوصية"},
    {u"location", u"الموقع"},
    {u"bytesUploaded", u"البيانات المرفوعة"},
    {u"bytesDownloaded", u"البيانات المنزّلة"},
    {u"signIn", u"تسجيل الدخول"},
    {u"tapToConnect", u"اضغط للاتصال"},
    {u"searchServers", u"البحث عن الخوادم..."},
    {u"all", u"الكل"},
    {u"noServersInRegion", u"لا توجد خوادم متاحة في هذه المنطقة"},
    {u"noServersMatch", u"لا توجد خوادم تطابق بحثك"},
    {u"serverList", u"الخوادم"},
    {u"simulatedTunnel", u"اتصال تجريبي: بياناتك غير محمية."},
    {u"vpnSettingsNotSaved",
     u"تعذّر حفظ إعدادات VPN في {folder}. تأكّد من وجود هذا المجلد ومن أنّ لديك إذن الكتابة فيه، ثم اضغط على «اتصال» مرة أخرى."},
    {u"signInNotSaved",
     u"تعذّر حفظ تسجيل دخولك في {folder}، لذا سيتعيّن عليك تسجيل الدخول مرة أخرى في المرة القادمة. تأكّد من وجود هذا المجلد ومن أنّ لديك إذن الكتابة فيه."},
    {u"couldNotLoadServers", u"تعذّر تحميل الخوادم. يُرجى المحاولة مرة أخرى."},
    {u"serverUnavailable", u"غير متاح"},
    {u"noServerAvailable", u"لا يتوفر أي موقع في الوقت الحالي. يُرجى المحاولة مرة أخرى بعد قليل."},
    {u"openSettings", u"فتح الإعدادات"},
    {u"close", u"إغلاق"},
    {u"appearance", u"المظهر"},
    {u"security", u"الأمان"},
    {u"biometricLock", u"القفل البيومتري"},
    {u"biometricSubtitle", u"طلب بصمة الإصبع أو التعرّف على الوجه لفتح التطبيق"},
    {u"biometricNotAvailable", u"غير متاح على هذا الجهاز"},
    {u"notificationsAlertHint", u"يعرض إشعارًا عند اتصال شبكة VPN، وينبّهك إذا انقطع الاتصال بينما التطبيق مفتوح."},
    {u"comingSoon", u"قريبًا"},
    {u"logoutConfirm", u"هل أنت متأكد من رغبتك في تسجيل الخروج؟"},
    {u"unableToLoadProfile", u"تعذّر تحميل الملف الشخصي"},
    {u"supportWebsite", u"موقع الدعم"},
    {u"emailSupport", u"الدعم عبر البريد الإلكتروني"},
    {u"secureVpn", u"شبكة VPN آمنة"},
    {u"authenticateToAccess", u"تحقّق من هويتك للوصول إلى {brand}"},
    {u"open", u"فتح"},
    {u"username", u"اسم المستخدم"},
    {u"signInSubtitle", u"استخدم اسم المستخدم وكلمة المرور الخاصين بشبكة VPN من مزوّد الخدمة"},
    {u"enterUsername", u"يُرجى إدخال اسم المستخدم"},
    {u"enterPassword", u"يُرجى إدخال كلمة المرور"},
    {u"showPassword", u"إظهار كلمة المرور"},
    {u"hidePassword", u"إخفاء كلمة المرور"},
    {u"signInFailed", u"تعذّر تسجيل الدخول. يُرجى المحاولة مرة أخرى."},
    {u"help", u"المساعدة"},
    {u"helpSubtitle", u"تواصل مع مزوّد الخدمة"},
    {u"copy", u"نسخ"},
    {u"copied", u"تم النسخ"},
    {u"noSupportContacts", u"لم ينشر مزوّد الخدمة أي وسيلة للتواصل مع الدعم حتى الآن."},
    {u"accountStatus", u"الحالة"},
    {u"statusActive", u"نشط"},
    {u"statusSuspended", u"موقوف"},
    {u"statusExpired", u"منتهي الصلاحية"},
    {u"accountSuspendedTitle", u"الحساب موقوف"},
    {u"accountExpiredTitle", u"انتهى الاشتراك"},
    {u"getHelp", u"الحصول على المساعدة"},
    {u"macAllowExtension",
     u"اسمح أولًا بشبكة VPN في إعدادات النظام: افتح إعدادات النظام، وانتقل إلى «عام»، ثم إلى «عناصر تسجيل الدخول والملحقات»، وفعّلها ضمن «ملحقات الشبكة». ثم اضغط على «اتصال» مرة أخرى."},
    {u"macMoveToApplications", u"انقل التطبيق أولًا إلى مجلد «التطبيقات»، ثم افتحه من هناك."},
    {u"statusUnknown", u"غير معروف"},
    {u"expires", u"تاريخ الانتهاء"},
    {u"noExpiry", u"بلا تاريخ انتهاء"},
    {u"memberSince", u"عضو منذ"},
    {u"accountSuspendedMessage", u"حسابك موقوف، لذا فإن شبكة VPN غير متاحة. يُرجى التواصل مع مزوّد الخدمة."},
    {u"accountExpiredMessage", u"انتهت صلاحية حسابك، لذا فإن شبكة VPN غير متاحة. يُرجى التواصل مع مزوّد الخدمة لتجديده."},
    {u"accountInactiveMessage", u"حسابك غير نشط، لذا فإن شبكة VPN غير متاحة. يُرجى التواصل مع مزوّد الخدمة."},
    {u"vpn_connection_failed", u"فشل اتصال شبكة VPN. يُرجى المحاولة مرة أخرى بعد قليل."},
    {u"appVersion", u"إصدار التطبيق"},
    {u"checkForUpdates", u"التحقق من وجود تحديثات"},
    {u"checkingForUpdates", u"جارٍ التحقق من وجود تحديثات..."},
    {u"upToDate", u"لديك أحدث إصدار."},
    {u"updateCheckFailed", u"تعذّر التحقق من وجود تحديثات. يُرجى المحاولة مرة أخرى."},
    {u"updateAvailable", u"يتوفر تحديث"},
    {u"updateVersionLine", u"الإصدار {new} جاهز للتثبيت. الإصدار المثبّت لديك هو {current}."},
    {u"updateRequiredNote", u"هذا التحديث مطلوب لمواصلة استخدام التطبيق."},
    {u"updateNow", u"التحديث الآن"},
    {u"updateLater", u"لاحقًا"},
    {u"updateTryAgain", u"حاول مرة أخرى"},
    {u"updateDownloading", u"جارٍ تنزيل التحديث..."},
    {u"updateDownloadFailed", u"تعذّر تنزيل التحديث. تحقّق من الاتصال بالإنترنت وحاول مرة أخرى."},
    {u"updateFileInvalid", u"لم يكن الملف الذي نُزّل تحديثًا صالحًا، لذا لم يُثبَّت أي شيء."},
    {u"updateBrowserFailed", u"تعذّر فتح صفحة التنزيل."},
    {u"updateBrowserOpened", u"فُتح التنزيل في متصفحك. ثبّته، ثم شغّل التطبيق مرة أخرى."},
    {u"updateOpenInstallerAgain", u"فتح برنامج التثبيت مرة أخرى"},
    {u"updateOpenAgain", u"فتح مرة أخرى"},
    {u"updateAllowTitle", u"السماح بالتثبيت من هذا التطبيق"},
    {u"updateAllowBody",
     u"يطلب جهازك الإذن قبل أن يتمكن {brand} من تثبيت تحديثه. اختر «فتح الإعدادات»، وفعّل «السماح من هذا المصدر»، ثم اضغط على «رجوع» للعودة إلى هنا."},
    {u"updateAllowManual",
     u"للسماح بالتحديث على جهاز Fire TV: افتح «الإعدادات»، ثم «My Fire TV»، ثم «خيارات المطوّرين»، ثم «تثبيت التطبيقات غير المعروفة»، وفعّله لـ {brand}. ثم عُد إلى هنا واختر «حاول مرة أخرى»."},
    {u"updateAllowDeclined", u"لا يزال التثبيت من هذا التطبيق غير مسموح به."},
    {u"updateManualHint", u"يمكنك أيضًا تثبيته بنفسك. اكتب هذا العنوان في متصفح أو في تطبيق Downloader:"},
    {u"updateManualHintDesktop", u"يمكنك أيضًا تنزيله بنفسك من:"},
};

template<std::size_t N>
LocalizationTable::Texts toTexts(const Entry (&entries)[N])
{
    LocalizationTable::Texts texts;
    texts.reserve(N);
    for (const Entry &entry : entries)
        texts.insert(entry.key.toString(), entry.text.toString());
    return texts;
}

LocalizationTable makeBuiltIn()
{
    QStringList keys;
    for (const Entry &entry : kEnglish)
        keys.append(entry.key.toString());
    return LocalizationTable(std::move(keys),
                             {{QStringLiteral("en"), toTexts(kEnglish)}, {QStringLiteral("ar"), toTexts(kArabic)}});
}

} // namespace

LocalizationTable::LocalizationTable(QStringList keys, QHash<QString, Texts> languages)
    : m_keys(std::move(keys))
    , m_languages(std::move(languages))
{}

const LocalizationTable &LocalizationTable::builtIn()
{
    static const LocalizationTable table = makeBuiltIn();
    return table;
}

QStringList LocalizationTable::languages() const
{
    QStringList codes = m_languages.keys();
    codes.sort();
    return codes;
}

QString LocalizationTable::effectiveLanguage(const QString &languageCode) const
{
    return m_languages.contains(languageCode) ? languageCode : fallbackLanguage;
}

QString LocalizationTable::lookup(const QString &key, const QString &languageCode) const
{
    const auto language = m_languages.constFind(languageCode);
    if (language != m_languages.cend()) {
        const auto text = language->constFind(key);
        if (text != language->cend())
            return *text;
    }
    return m_languages.value(fallbackLanguage).value(key, key);
}

} // namespace Corvane
