# The C++ that qmlcachegen writes for a QML module is reached only through the
# module's own registration, so none of its names need to be exported. Hidden,
# they no longer fill the library's dynamic symbol table: each one is a name
# the loader maps and a unique symbol it resolves at start-up.
# Call after qt_add_qml_module(TARGET ...).
function(corvane_hide_qml_compiled_code target)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "/\\.rcc/qmlcache/.*\\.cpp$")
    set_source_files_properties(${sources} TARGET_DIRECTORY ${target}
                                PROPERTIES COMPILE_OPTIONS "-fvisibility=hidden;-fvisibility-inlines-hidden")
endfunction()
