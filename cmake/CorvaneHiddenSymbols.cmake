# Builds a part of the application library with hidden symbols: only what
# carries an export macro (corvaneappexport.h) leaves the library. Builds
# with tests (BUILD_TESTING) also export what the tests reach
# (CORVANE_APP_TESTS_EXPORT); the package's build exports the host's API only.
function(corvane_hide_symbols target)
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    if(BUILD_TESTING)
        target_compile_definitions(${target} PUBLIC CORVANE_BUILD_TESTING)
    endif()
endfunction()
