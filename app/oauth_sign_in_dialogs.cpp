// Sign In and Sign In with a Code over one mailbox record; the flow runs on the dialogs'
// message loop and tells the dialog how it went.
#include "app/oauth_sign_in_dialogs.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

#include "app/oauth_sign_in.h"
#include "core/mail_server.h"
#include "resources/resource_ids.h"
#include "toolkit/dialog.h"

bool (*GLBOAuthEndpointsLookup)(const zOAuthSettings& settings, zOAuthEndpoints* endpoints) = oauthEndpoints;

namespace {

// Posted to Sign In when the device code is there, so that its dialog opens from the
// dialog's own loop and not inside the flow's callback.
const UINT kDeviceCodeReady = WM_USER + 20;

const int kProfileIds[] = {IDC_PROFILE_MICROSOFT, IDC_PROFILE_GOOGLE, IDC_PROFILE_OTHER};
const int kTenantIds[] = {IDC_TENANT_CONSUMERS, IDC_TENANT_ORGANIZATIONS, IDC_TENANT_COMMON};

// The open Sign In dialog: one at a time, as Mailbox Settings is modal.
struct zOpenSignIn final : zSignInObserver {
  HWND dialog = nullptr;
  HWND codeDialog = nullptr;
  zMailServer* mailbox = nullptr;
  std::unique_ptr<zSignInFlow> flow;
  zDeviceCodeResponse codes = {};

  void deviceCodeReady(const zDeviceCodeResponse& ready) override {
    codes = ready;
    PostMessageA(dialog, kDeviceCodeReady, 0, 0);
  }
  void signInEnded(zSignInOutcome outcome) override {
    static const char* const kTexts[] = {
        "Signed in.",
        "The sign-in was declined.",
        "No sign-in came back in time.",
        "The provider could not be reached, or its answer could not be used.",
    };
    setItemText(dialog, IDC_SIGN_IN_STATUS, kTexts[outcome]);
    // Its end closes Sign In with a Code; only a Cancel there leaves codeDialog set.
    if (codeDialog != nullptr) EndDialog(codeDialog, outcome == SIGN_IN_GRANTED ? 1 : 0);
    codeDialog = nullptr;
  }
};

zOpenSignIn gOpen;

int16_t checkedIndex(HWND dialog, const int* ids, int16_t count, int16_t otherwise) {
  for (int16_t i = 0; i < count; ++i)
    if (isButtonChecked(dialog, ids[i]) == BST_CHECKED) return i;
  return otherwise;
}

// True when the control's text differs from the setting, which then takes it.
bool replaceFromItem(HWND dialog, int id, char** text) {
  char value[ITEM_TEXT_SIZE] = "";
  getItemText(dialog, id, value);
  if (std::strcmp(*text != nullptr ? *text : "", value) == 0) return false;
  zMailServer::replaceText(text, value);
  return true;
}

// The fields as the profile uses them: the tenant for Microsoft, the secret for Google and
// Other, the endpoints and scope for Other; the code for a provider with a device-code flow.
void followProfile(HWND dialog) {
  int16_t profile = checkedIndex(dialog, kProfileIds, 3, OAUTH_MICROSOFT);
  for (int id : kTenantIds) enableItem(dialog, id, profile == OAUTH_MICROSOFT ? 1 : 0);
  enableItem(dialog, IDC_CLIENT_SECRET, profile != OAUTH_MICROSOFT ? 1 : 0);
  for (int id : {IDC_AUTHORIZE_URL, IDC_TOKEN_URL, IDC_SCOPE}) enableItem(dialog, id, profile == OAUTH_OTHER ? 1 : 0);
  zOAuthSettings settings;
  settings.mProfile = profile;
  zOAuthEndpoints endpoints;
  bool code = GLBOAuthEndpointsLookup(settings, &endpoints) && endpoints.deviceCode[0] != '\0';
  enableItem(dialog, IDC_SIGN_IN_CODE, code ? 1 : 0);
}

// What the dialog shows becomes the record's; a change of the sign-in forgets the token,
// which belongs to the settings it was got with.
void keepSettings(HWND dialog, zMailServer* mailbox) {
  zOAuthSettings& settings = mailbox->mOAuth;
  int16_t profile = checkedIndex(dialog, kProfileIds, 3, OAUTH_MICROSOFT);
  int16_t tenant = checkedIndex(dialog, kTenantIds, 3, TENANT_COMMON);
  bool changed = profile != settings.mProfile || tenant != settings.mTenant;
  settings.mProfile = profile;
  settings.mTenant = tenant;
  changed = replaceFromItem(dialog, IDC_CLIENT_ID, &settings.mpClientId) | changed;
  changed = replaceFromItem(dialog, IDC_CLIENT_SECRET, &settings.mpClientSecret) | changed;
  changed = replaceFromItem(dialog, IDC_AUTHORIZE_URL, &settings.mpAuthorizeEndpoint) | changed;
  changed = replaceFromItem(dialog, IDC_TOKEN_URL, &settings.mpTokenEndpoint) | changed;
  changed = replaceFromItem(dialog, IDC_SCOPE, &settings.mpScope) | changed;
  if (changed) mailbox->forgetAccessToken();
}

void startSignIn(HWND dialog, bool withCode) {
  keepSettings(dialog, gOpen.mailbox);
  zOAuthEndpoints endpoints;
  const zOAuthSettings& settings = gOpen.mailbox->mOAuth;
  if (settings.mpClientId == nullptr || settings.mpClientId[0] == '\0') {
    setItemText(dialog, IDC_SIGN_IN_STATUS, "Enter the client ID you registered with the provider.");
    return;
  }
  if (!GLBOAuthEndpointsLookup(settings, &endpoints)) {
    setItemText(dialog, IDC_SIGN_IN_STATUS, "Enter the provider's token URL.");
    return;
  }
  gOpen.flow.reset(new (std::nothrow) zSignInFlow(gOpen.mailbox, endpoints));
  bool started = gOpen.flow != nullptr &&
                 (withCode ? gOpen.flow->startDeviceCode(&gOpen) : gOpen.flow->startBrowser(REDIRECT_WAIT_MS, &gOpen));
  setItemText(dialog, IDC_SIGN_IN_STATUS,
              !started    ? "The sign-in could not start."
              : withCode  ? "Asking the provider for a code..."
                          : "Sign in in the browser window that opened...");
}

INT_PTR signInInit(HWND dialog, zMailServer* mailbox) {
  applyDialogFont(dialog);
  gOpen.dialog = dialog;
  gOpen.mailbox = mailbox;
  const zOAuthSettings& settings = mailbox->mOAuth;
  int16_t profile = settings.mProfile >= OAUTH_MICROSOFT && settings.mProfile <= OAUTH_OTHER ? settings.mProfile : 0;
  int16_t tenant = settings.mTenant >= TENANT_CONSUMERS && settings.mTenant <= TENANT_COMMON ? settings.mTenant
                                                                                               : TENANT_COMMON;
  checkButton(dialog, kProfileIds[profile], BST_CHECKED);
  checkButton(dialog, kTenantIds[tenant], BST_CHECKED);
  setItemText(dialog, IDC_CLIENT_ID, settings.mpClientId != nullptr ? settings.mpClientId : "");
  setItemText(dialog, IDC_CLIENT_SECRET, settings.mpClientSecret != nullptr ? settings.mpClientSecret : "");
  setItemText(dialog, IDC_AUTHORIZE_URL, settings.mpAuthorizeEndpoint != nullptr ? settings.mpAuthorizeEndpoint : "");
  setItemText(dialog, IDC_TOKEN_URL, settings.mpTokenEndpoint != nullptr ? settings.mpTokenEndpoint : "");
  setItemText(dialog, IDC_SCOPE, settings.mpScope != nullptr ? settings.mpScope : "");
  bool signedIn = settings.mpRefreshToken != nullptr && settings.mpRefreshToken[0] != '\0';
  setItemText(dialog, IDC_SIGN_IN_STATUS, signedIn ? "Signed in." : "Not signed in.");
  followProfile(dialog);
  return TRUE;
}

void endSignIn(HWND dialog, INT_PTR result) {
  gOpen.flow.reset();
  gOpen.dialog = nullptr;
  gOpen.mailbox = nullptr;
  EndDialog(dialog, result);
}

}  // namespace

INT_PTR CALLBACK DlgSignIn(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR brush = 0;
  if (answerDialogColour(message, wParam, &brush)) return brush;
  switch (message) {
    case WM_INITDIALOG:
      return signInInit(dialog, reinterpret_cast<zMailServer*>(lParam));
    case kDeviceCodeReady:
      gOpen.codeDialog = nullptr;
      setItemText(dialog, IDC_SIGN_IN_STATUS, "Enter the code at the address shown...");
      // Cancel in it ends the sign-in; its end closes it.
      showDialog(DlgDeviceCode, DIALOG_DEVICE_CODE, dialog, reinterpret_cast<LPARAM>(&gOpen.codes));
      if (gOpen.flow != nullptr && gOpen.codeDialog != nullptr) {
        gOpen.flow->cancel();
        setItemText(dialog, IDC_SIGN_IN_STATUS, "Not signed in.");
      }
      gOpen.codeDialog = nullptr;
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          keepSettings(dialog, gOpen.mailbox);
          endSignIn(dialog, 1);
          break;
        case IDCANCEL:
          endSignIn(dialog, 0);
          break;
        case IDC_SIGN_IN_BROWSER:
          startSignIn(dialog, false);
          break;
        case IDC_SIGN_IN_CODE:
          startSignIn(dialog, true);
          break;
        case IDC_PROFILE_MICROSOFT:
        case IDC_PROFILE_GOOGLE:
        case IDC_PROFILE_OTHER:
          if (HIWORD(wParam) == BN_CLICKED) followProfile(dialog);
          break;
        default:
          break;
      }
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK DlgDeviceCode(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR brush = 0;
  if (answerDialogColour(message, wParam, &brush)) return brush;
  switch (message) {
    case WM_INITDIALOG: {
      applyDialogFont(dialog);
      const zDeviceCodeResponse* codes = reinterpret_cast<const zDeviceCodeResponse*>(lParam);
      gOpen.codeDialog = dialog;
      setItemText(dialog, IDC_VERIFICATION_URI, codes->mVerificationUri);
      setItemText(dialog, IDC_USER_CODE, codes->mUserCode);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

bool runSignInDialog(HWND owner, zMailServer* mailbox) {
  if (gOpen.dialog != nullptr) return false;
  return showDialog(DlgSignIn, DIALOG_SIGN_IN, owner, reinterpret_cast<LPARAM>(mailbox)) == 1;
}
