# SPDX-License-Identifier: MIT
# Values the build supplies to the application. None of them is a secret.
set(QUILLORA_DEFAULT_BASE_URL "http://127.0.0.1:8787" CACHE STRING "Built-in product server base URL")
set(QUILLORA_RETIRED_BACKEND_HOST "api.retired.quillora.invalid" CACHE STRING
    "Former server host whose bare override is dropped")
set(QUILLORA_WEBSITE_URL "${QUILLORA_DEFAULT_BASE_URL}" CACHE STRING "Product web site (terms and privacy pages)")
set(QUILLORA_GOOGLE_CLIENT_ID "" CACHE STRING
    "Built-in Google OAuth client identifier (installed-application form); empty leaves Google sign-in not set up")
# Build trees configured before the default became empty still cache the former stand-in, which looked set up.
if(QUILLORA_GOOGLE_CLIENT_ID STREQUAL "000000000000-quilloradesktopplaceholder.apps.googleusercontent.com")
  set_property(CACHE QUILLORA_GOOGLE_CLIENT_ID PROPERTY VALUE "")
endif()
set(QUILLORA_GOOGLE_AUTHORIZATION_URL "https://accounts.google.com/o/oauth2/v2/auth" CACHE STRING
    "Google's OAuth 2.0 authorization endpoint")
set(QUILLORA_BUNDLE_IDENTIFIER "app.quillora.mac" CACHE STRING "Bundle identifier")
set(QUILLORA_UPDATE_FEED_URL "" CACHE STRING
    "Appcast of Linux updates (HTTPS); empty leaves the updater off unless the suite names a feed")
set(QUILLORA_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Base64 of the raw Ed25519 public key that signs update downloads; empty refuses every install")
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildConfig.h.in ${CMAKE_BINARY_DIR}/generated/BuildConfig.h @ONLY)
