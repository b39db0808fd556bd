# Brand images, the letterhead backgrounds and the start-up sound, made at build time from our own
# drawings and compiled into `app` as resources under :/assets/. Included from app/CMakeLists.txt:
# rcc only follows generated files whose custom command lives in the same directory as the target.
set(DOVRANE_ASSETS_SOURCE_DIR ${CMAKE_SOURCE_DIR}/assets)
set(DOVRANE_ASSETS_BUILD_DIR ${CMAKE_BINARY_DIR}/assets)
# Bold face of the Arabic font (it has latin letters too), copied into the build by the PDF kit.
set(DOVRANE_ASSETS_FONT ${CMAKE_BINARY_DIR}/assets/fonts/NotoNaskhArabic-Bold.ttf)
if(NOT EXISTS ${DOVRANE_ASSETS_FONT})
    set(DOVRANE_ASSETS_FONT ${NORVO_NOTO_FONTS_DIR}/NotoNaskhArabic-Bold.ttf)
endif()

add_executable(dovrane_asset_tool ${DOVRANE_ASSETS_SOURCE_DIR}/tools/dovrane_asset_tool.cpp)
target_link_libraries(dovrane_asset_tool PRIVATE Qt6::Gui Qt6::Svg)

set(DOVRANE_ASSET_FILES
    ${DOVRANE_ASSETS_BUILD_DIR}/images/al_dovrane_cap_transparent.png
    ${DOVRANE_ASSETS_BUILD_DIR}/images/al_dovrane_original_full.png
    ${DOVRANE_ASSETS_BUILD_DIR}/images/al_dovrane_logo.png
    ${DOVRANE_ASSETS_BUILD_DIR}/images/orbenza_logo.jpg
    ${DOVRANE_ASSETS_BUILD_DIR}/images/dovrane_app_icon.png
    ${DOVRANE_ASSETS_BUILD_DIR}/images/official_letter_background.png
    ${DOVRANE_ASSETS_BUILD_DIR}/templates/AL_DOVRANE_A5_PORTRAIT_TEMPLATE.png
    ${DOVRANE_ASSETS_BUILD_DIR}/templates/AL_DOVRANE_A5_LANDSCAPE_TEMPLATE.png
    ${DOVRANE_ASSETS_BUILD_DIR}/audio/startup.wav)
foreach(size 16 24 32 48 64 128 256)
    list(APPEND DOVRANE_ASSET_FILES ${DOVRANE_ASSETS_BUILD_DIR}/images/app_icon_${size}.png)
endforeach()
file(GLOB DOVRANE_ASSET_DRAWINGS CONFIGURE_DEPENDS ${DOVRANE_ASSETS_SOURCE_DIR}/images/*.svg)

add_custom_command(
    OUTPUT ${DOVRANE_ASSET_FILES}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
        $<TARGET_FILE:dovrane_asset_tool> ${DOVRANE_ASSETS_SOURCE_DIR}/images ${DOVRANE_ASSETS_FONT} ${DOVRANE_ASSETS_BUILD_DIR}
    DEPENDS dovrane_asset_tool ${DOVRANE_ASSET_DRAWINGS} ${DOVRANE_ASSETS_FONT}
    COMMENT "Rendering brand images, letterheads and the start-up sound"
    VERBATIM)

# BASE is the build folder, so the files keep their assets/... path inside the resources.
qt_add_resources(app "dovrane_assets"
    PREFIX "/"
    BASE ${CMAKE_BINARY_DIR}
    FILES ${DOVRANE_ASSET_FILES})

# Pictures drawn once by the asset tool and kept in the repository (see its --transport-car mode).
qt_add_resources(app "dovrane_drawn_assets"
    PREFIX "/"
    BASE ${CMAKE_SOURCE_DIR}
    FILES ${DOVRANE_ASSETS_SOURCE_DIR}/transport/transport_car_top.png)
