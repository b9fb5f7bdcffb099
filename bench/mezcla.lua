-- wrk script: the mixed workload of a device on the demo warehouse (lists, lines loads, saves,
-- undos, box totals), each wrk thread cycling through the same requests in order. Each save is
-- followed, a few requests later, by the undo of what it stored, so the data stay about the same.
-- Usage (scripts/bench.sh): wrk -s bench/mezcla.lua http://127.0.0.1:PORT [-- claves]
-- With "claves", every save and undo carries an Idempotency-Key of its own (never sent again),
-- so each one also records its answer under its key.

local formulario = "application/x-www-form-urlencoded"

local pedidos = {
    {"GET", "/reservas/reservaCargoDocumentos"},
    {"POST", "/reservas/cargo", "codigo=40002&orderBy=ubicacion&todos=S"},
    {"POST", "/reservas/resSalvoLineaPickeo",
     "codigo=40002&articuloCodigo=1026&cantidad=1&caja=CARRO-01&ubicacion=C-07&cliente=1"},
    {"GET", "/reservas/getCantidadDeArticulosEnCaja?codigo=40002&caja=CARRO-01"},
    {"POST", "/reservas/borrar_pickeos", "codigo=40002&articuloCodigo=1026&caja=CARRO-01"},
    {"GET", "/ingresos/cargoDocumentos"},
    {"POST", "/ingresos/cargo", "codigo=7102&caja=C-01&orderBy=orden"},
    {"POST", "/ingresos/salvoLinea",
     "codigo=7102&articuloCodigo=1005&cantidad=2&unidades=1&caja=C-09&ubicacion=" ..
     "&categoria=CAT-SECO&daniada=0&cliente=1"},
    {"GET", "/ingresos/getCantidadDeArticulosEnCaja?codigo=7102&caja=C-09"},
    {"POST", "/ingresos/borro_linea", "codigo=7102&articuloCodigo=1005&caja=C-09"},
}

local siguiente = 0
local con_claves = false
local enviadas = 0
prefijo = "h0"  -- global: setup gives each thread its own

init = function(argumentos)
    con_claves = argumentos[1] == "claves"
end

request = function()
    siguiente = siguiente % #pedidos + 1
    local p = pedidos[siguiente]
    local cabeceras = {["Cookie"] = "dispositivo=PDA1"}
    if p[1] == "POST" then
        cabeceras["Content-Type"] = formulario
        if con_claves and (p[2]:find("alvo") or p[2]:find("borr")) then
            enviadas = enviadas + 1
            cabeceras["Idempotency-Key"] = prefijo .. "-" .. os.time() .. "-" .. enviadas
        end
    end
    return wrk.format(p[1], p[2], cabeceras, p[3])
end

-- Answers of status 200 whose JSON does not say done (error code 0; wrk counts the other statuses
-- itself), counted per thread and summed at the end: a workload that fails is not measured.
local hilos = {}
con_error = 0  -- global: the main state reads each thread's with get

setup = function(hilo)
    table.insert(hilos, hilo)
    hilo:set("prefijo", "h" .. #hilos)
end

response = function(estado, cabeceras, cuerpo)
    if estado == 200 and not cuerpo:find("\"codigo\": 0\r\n", 1, true) then
        con_error = con_error + 1
    end
end

done = function(resumen, latencia, pedidos)
    local total = 0
    for _, hilo in ipairs(hilos) do
        total = total + hilo:get("con_error")
    end
    io.write(string.format("Answers not done: %d\n", total))
end
