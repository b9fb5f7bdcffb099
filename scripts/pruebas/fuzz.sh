#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ and runs every one: first
# once over its regression inputs (fuzz/regresiones/<name>/) and seed corpus (fuzz/corpus/<name>/),
# then for the given seconds on a copy of that corpus in build-fuzz/corpus/<name>/, where new
# entries go. An input that makes a target fail (crash, sanitizer report, broken property,
# timeout, memory limit) is copied to fuzz/regresiones/<name>/ and the script fails.
# Prints the executions of each target and their total.
# Usage: scripts/pruebas/fuzz.sh [seconds per target]   (default 60)
set -euo pipefail
# -h, --help: prints the usage above and does nothing else.
case ${1:-} in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac

raiz="$(cd "$(dirname "$0")/../.." && pwd)"
segundos="${1:-60}"
if ! [[ "$segundos" =~ ^[1-9][0-9]*$ ]]; then
    echo "Usage: scripts/pruebas/fuzz.sh [seconds per target]" >&2
    exit 2
fi
build="$raiz/build-fuzz"

# The longest input each target is given: a little over its largest real input.
declare -A largoMaximo=(
    [web_request]=4096 [configuracion_sitio]=2048 [formato_numeros]=64
    [escapar_texto]=1024 [sentencia_conteo]=2048 [respuesta_xml]=8192 [forma_sql]=2048)
# Every input runs under these limits; past them it counts as a failure.
limites=(-timeout=10 -rss_limit_mb=2048)

"$raiz/scripts/install-deps.sh" test
cmake -S "$raiz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DDEPOSITO_FUZZ=ON -DDEPOSITO_TESTS=OFF -DDEPOSITO_WERROR=ON >/dev/null
cmake --build "$build" --target fuzz -j"$(nproc)"

mkdir -p "$build/logs" "$build/tmp"
# The targets' throwaway folders; one that fails leaves its folder here, not in /tmp.
export TMPDIR="$build/tmp"
fallidos=()
total=0
informe=()

# Copies the inputs that made `nombre` fail from `artefactos` into its regression folder.
guardarFallos() {
    local nombre="$1" artefactos="$2" archivo
    mkdir -p "$raiz/fuzz/regresiones/$nombre"
    for archivo in "$artefactos"/crash-* "$artefactos"/leak-* "$artefactos"/timeout-* \
        "$artefactos"/oom-*; do
        [ -e "$archivo" ] || continue
        cp "$archivo" "$raiz/fuzz/regresiones/$nombre/"
        echo "  the failing input is now fuzz/regresiones/$nombre/$(basename "$archivo"):" \
            "fix the fault and commit it"
    done
}

for fuente in "$raiz"/fuzz/*_fuzz.cpp; do
    programa="$(basename "$fuente" .cpp)"
    nombre="${programa%_fuzz}"
    binario="$build/bin/$programa"
    log="$build/logs/$nombre.log"
    artefactos="$build/artefactos/$nombre"
    corpus="$build/corpus/$nombre"
    rm -rf "$artefactos" "$corpus"
    mkdir -p "$artefactos" "$corpus"

    # Once over every kept input, each run whole (no length limit).
    mapfile -t guardados < <(find "$raiz/fuzz/regresiones/$nombre" "$raiz/fuzz/corpus/$nombre" \
        -type f 2>/dev/null | sort)
    if [ ${#guardados[@]} -gt 0 ] &&
        ! "$binario" "${limites[@]}" -artifact_prefix="$artefactos/" "${guardados[@]}" \
            >"$log" 2>&1; then
        echo "$programa fails on a kept input (see $log):"
        grep -E '^Running: |property broken|ERROR: |SUMMARY: ' "$log" | tail -n 4 || true
        fallidos+=("$programa")
        informe+=("$(printf '%-28s %12s' "$programa" "FAILED on a kept input")")
        continue
    fi
    cp "${guardados[@]}" "$corpus/" 2>/dev/null || true

    echo "Fuzzing $programa for $segundos s (max_len ${largoMaximo[$nombre]:-4096})"
    if "$binario" "${limites[@]}" -max_len="${largoMaximo[$nombre]:-4096}" \
        -max_total_time="$segundos" -print_final_stats=1 -artifact_prefix="$artefactos/" \
        "$corpus" >"$log" 2>&1; then
        ejecuciones="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
        total=$((total + ejecuciones))
        informe+=("$(printf '%-28s %12s executions' "$programa" "$ejecuciones")")
    else
        echo "$programa failed (see $log):"
        grep -E 'property broken|ERROR: |SUMMARY: |Test unit written' "$log" | tail -n 4 || true
        guardarFallos "$nombre" "$artefactos"
        fallidos+=("$programa")
        informe+=("$(printf '%-28s %12s' "$programa" "FAILED")")
    fi
done

echo
echo "Fuzzing, $segundos s per target ($(date +%F)):"
printf '%s\n' "${informe[@]}"
printf '%-28s %12s executions\n' "total" "$total"
if [ ${#fallidos[@]} -gt 0 ]; then
    echo "Failed: ${fallidos[*]}" >&2
    exit 1
fi
