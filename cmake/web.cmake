# The web application is built by Vite into dist/ and then turned into the
# embedded asset table by our own tool. Only the sources that reach the bundle
# are dependencies, so editing a test does not rebuild the program.
set(WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(WEB_DIST ${CMAKE_SOURCE_DIR}/dist)

file(GLOB_RECURSE WEB_SOURCES CONFIGURE_DEPENDS
  ${WEB_DIR}/*.ts ${WEB_DIR}/*.tsx ${WEB_DIR}/*.css ${WEB_DIR}/*.html ${WEB_DIR}/*.json
  ${WEB_DIR}/public/*)
list(FILTER WEB_SOURCES EXCLUDE REGEX "/node_modules/|\\.test\\.tsx?$|/test-support/|/public/fonts/")

# Vite refuses a second build of the project while one runs; the update
# test's own bundles (e2e/update) share this pool so Ninja runs them in turn.
set_property(GLOBAL APPEND PROPERTY JOB_POOLS vite=1)

# The npm modules as a step of the build rather than before it: on a fresh
# clone npm ci (which compiles better-sqlite3's SQLite, one long serial job)
# then runs beside the C++ compile, and only the Vite builds wait for it.
set(WEB_MODULES_STAMP ${WEB_DIR}/node_modules/.kestrova-lock-stamp)
add_custom_command(
  OUTPUT ${WEB_MODULES_STAMP}
  COMMAND ${CMAKE_SOURCE_DIR}/tools/install-deps.sh web
  DEPENDS ${WEB_DIR}/package-lock.json ${CMAKE_SOURCE_DIR}/tools/install-deps.sh
  COMMENT "Installing the web modules (npm ci)"
  VERBATIM)
add_custom_target(web_modules DEPENDS ${WEB_MODULES_STAMP})

add_custom_command(
  OUTPUT ${WEB_DIST}/index.html
  COMMAND npx --no-install vite build --logLevel warn
  WORKING_DIRECTORY ${WEB_DIR}
  DEPENDS ${WEB_SOURCES} ${WEB_MODULES_STAMP} ${CMAKE_SOURCE_DIR}/config/app.json
  COMMENT "Building the web application (Vite)"
  JOB_POOL vite
  VERBATIM)

set(ASSETS_GEN_DIR ${CMAKE_BINARY_DIR}/generated)
add_custom_command(
  OUTPUT ${ASSETS_GEN_DIR}/embedded_assets.cpp ${ASSETS_GEN_DIR}/embedded_assets.S ${ASSETS_GEN_DIR}/embedded_assets.bin
  COMMAND embed_assets ${WEB_DIST} ${ASSETS_GEN_DIR}
  DEPENDS embed_assets ${WEB_DIST}/index.html
  COMMENT "Embedding the web assets"
  VERBATIM)
add_custom_target(web_assets DEPENDS ${ASSETS_GEN_DIR}/embedded_assets.cpp)
