# The update test's two program versions, 2.0.102 and 2.0.103: the same
# objects as the program (kestrova_main, kestrova_core), each with its own
# configuration unit and web bundle. Their configuration points the updater at
# the loopback test server on a fixed port, trusts a CA made here and carries
# the public half of a key made here by make_update_key; the secret half and
# the server's certificate stay in this build folder. Nothing of this ships,
# and no setting or variable of the shipped program reaches it.
set(KESTROVA_UPDATE_TEST_PORT 47613)
set(UPD ${CMAKE_BINARY_DIR}/e2e-update)
set(UPD_SRC ${CMAKE_CURRENT_SOURCE_DIR}/update)
file(GLOB UPD_CONFIG_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/config/*.json)

add_custom_command(
  OUTPUT ${UPD}/update.key ${UPD}/update.pub ${UPD}/ca.pem ${UPD}/server.pem ${UPD}/server.key ${UPD}/package.key
  COMMAND sh ${UPD_SRC}/make-fixtures.sh $<TARGET_FILE:make_update_key> ${UPD}
  DEPENDS make_update_key ${UPD_SRC}/make-fixtures.sh
  COMMENT "Making the update test's key and TLS files"
  VERBATIM)

set(UPD_PROGRAMS)
foreach(version 2.0.102 2.0.103)
  set(dir ${UPD}/${version})
  add_custom_command(
    OUTPUT ${dir}/config/app.json
    COMMAND ${NODE_EXECUTABLE} ${UPD_SRC}/variant-config.mjs ${CMAKE_SOURCE_DIR}/config ${dir}/config ${version}
            ${UPD}/update.pub ${UPD}/ca.pem ${KESTROVA_UPDATE_TEST_PORT}
    DEPENDS ${UPD_CONFIG_FILES} ${UPD}/update.pub ${UPD}/ca.pem ${UPD}/package.key ${UPD_SRC}/variant-config.mjs
    VERBATIM)
  add_custom_command(
    OUTPUT ${dir}/config_data.cpp
    COMMAND ${CMAKE_COMMAND} -DOUT=${dir}/config_data.cpp -DCONFIG_DIR=${dir}/config
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_config.cmake
    DEPENDS ${dir}/config/app.json ${CMAKE_SOURCE_DIR}/cmake/embed_config.cmake
    VERBATIM)
  add_custom_command(
    OUTPUT ${dir}/dist/index.html
    COMMAND ${CMAKE_COMMAND} -E env KESTROVA_APP_CONFIG=${dir}/config/app.json
            npx --no-install vite build --logLevel warn --outDir ${dir}/dist --emptyOutDir
    WORKING_DIRECTORY ${WEB_DIR}
    DEPENDS ${WEB_SOURCES} ${WEB_MODULES_STAMP} ${dir}/config/app.json
    COMMENT "Building the web application for update test version ${version}"
    JOB_POOL vite
    VERBATIM)
  add_custom_command(
    OUTPUT ${dir}/gen/embedded_assets.cpp ${dir}/gen/embedded_assets.S ${dir}/gen/embedded_assets.bin
    COMMAND embed_assets ${dir}/dist ${dir}/gen
    DEPENDS embed_assets ${dir}/dist/index.html
    VERBATIM)
  set(target kestrova-pdv-update-${version})
  add_executable(${target} ${dir}/config_data.cpp ${dir}/gen/embedded_assets.cpp ${dir}/gen/embedded_assets.S)
  # Its own configuration unit comes first, so the archive's is never pulled in.
  target_link_libraries(${target} PRIVATE kestrova_main kestrova_core kestrova_webext_blob)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME kestrova-pdv RUNTIME_OUTPUT_DIRECTORY ${dir}/bin)
  list(APPEND UPD_PROGRAMS $<TARGET_FILE:${target}>)
endforeach()

set(KESTROVA_UPDATE_TEST_ENV
  KESTROVA_UPDATE_FIXTURES=${UPD}
  KESTROVA_UPDATE_PORT=${KESTROVA_UPDATE_TEST_PORT}
  KESTROVA_SIGN_UPDATE=$<TARGET_FILE:sign_update>)
