#!/usr/bin/env bash
# Writes the demo warehouse data (db/demo/demo_data.sql) as plain INSERT
# statements that load unchanged on SQLite, PostgreSQL and MariaDB.
#
# Usage: db/demo/generate-demo-data.sh [output-file]
#        (default: demo_data.sql beside this script; "-" writes to stdout)
#
# The output is deterministic: running the script again gives the same file.
# Only bash and a POSIX awk (mawk or gawk) are needed.
#
# What the demo warehouse holds:
#   * 3 clients (PXD00004) with 100 articles each (BELKO061), barcodes,
#     categories (ZQM00016/ZQM00012) and 51 locations (ZQM00015).
#     Barcode of article 1099 is shared with 1100 (same client); barcode of
#     1098 is shared with 2098 (two clients).
#   * Devices PDA1 (codigo 1) and PDA2 (codigo 2) in ZQM00001.
#   * Closed receiving documents 7001-7004 (with breakdown lines BELKO064A,
#     so they no longer show in the receiving list) whose goods were put
#     away into locations: stock movements ZQM00014 of tipo 1.
#   * Open receiving documents 7101-7106 with packing lists (ZQM00004):
#       7101 PDA1, no header yet        7102 PDA1+PDA2, state 3 with lines
#       7103 PDA2, no header yet        7104 PDA2, state 4 with lines
#       7105 PDA1, header state 1       7106 PDA1+PDA2, no header yet
#   * Reservations (BELKO085 tipo 1) with lines (BELKO075):
#       40001 PDA1, untouched           40002 PDA1+PDA2, state 3 with picks
#       40003 PDA2, state 4 with boxes  40004 PDA1, hidden (state -1)
#       40005 PDA2, untouched           40006 PDA2, confirmed (not listed)
#       40007 unassigned                40008 PDA1, untouched, 30 articles
#       40009 PDA1, already shipped     40010 PDA2, lines without movement
#   * Outgoing documents (BELKO085 tipo 0):
#       60001 PDA1, state 3, from reservation 40009
#       60002 PDA2, no header           60003 PDA2, hidden (state -2)
#       60004 PDA1+PDA2, from 40003     60005 PDA1, confirmed (not listed)
#       60006 PDA1, from 40005
#
# Quantities with decimals are halves, so that sums of stock movements are
# exact on every engine (SQLite keeps quantities as binary floating point).
#
# The try-out page's samples of this data (muestras-demo.json beside this
# script) are written from a loaded database by muestras-demo.py; after a
# change here, write them again (the browser test browser_demo checks them
# against the data).

set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/demo_data.sql}

read -r -d '' prog <<'AWK' || true
function q(s) { gsub(/'/, "''", s); return "'" s "'" }
function n2(x) { return sprintf("%.2f", x) }

# Collects one row of a table; rows are written by flush() in blocks.
function row(t, values) {
    if (!(t in nrows)) { nrows[t] = 0; torder[++ntables] = t }
    rows[t, ++nrows[t]] = values
}
function cols(t, c) { tcols[t] = c }
function flush(   i, t, k, n, line) {
    for (i = 1; i <= ntables; i++) {
        t = torder[i]
        n = nrows[t]
        print ""
        print "-- " t ": " tcomment[t]
        for (k = 1; k <= n; k++) {
            if ((k - 1) % 50 == 0)
                print "INSERT INTO " t " (" tcols[t] ") VALUES"
            line = "(" rows[t, k] ")"
            line = line (((k % 50) == 0 || k == n) ? ";" : ",")
            print line
        }
    }
}

function ean13(s,   i, sum, d) {
    sum = 0
    for (i = 1; i <= 12; i++) {
        d = substr(s, i, 1) + 0
        sum += (i % 2 == 1) ? d : 3 * d
    }
    return s ((10 - sum % 10) % 10)
}

function split_list(s, arr) { return split(s, arr, "|") }

# ---- stock ledger -------------------------------------------------------
function mov(tipo, art, qty, loc, fecha, toper, coper, dev) {
    nmov++
    row("ZQM00014", nmov "," tipo "," art "," q(cca[art] " - " name[art]) "," \
        n2(qty) "," q(loc) "," fecha "," toper "," coper "," q(dev))
    stock[art, loc] += tipo * qty
    if (stock[art, loc] < -0.001) {
        print "negative stock of " art " at " loc > "/dev/stderr"
        exit 1
    }
}

# ---- reservation lines and picks ----------------------------------------
function resline(doc, art, qty, salida, movim) {
    if (!(art in bd_doc)) {
        print "article " art " has no breakdown line" > "/dev/stderr"
        exit 1
    }
    if (movim == "") movim = ++hostmov
    row("BELKO075", doc "," salida "," bd_doc[art] "," bd_ord[art] "," \
        n2(qty) "," movim ",2024")
}
function pick(tab, doc, estado, art, caja, qty, dev, loc, fecha, toper) {
    pickord[tab, doc]++
    row(tab, doc "," pickord[tab, doc] "," estado "," art "," q(caja) "," \
        n2(qty) ",1," q(dev) "," q(loc))
    if (estado == 3 && tab == "ZQM00006")
        mov(-1, art, qty, loc, fecha, toper, doc, dev)
}
# First location (in location order) that holds at least qty of art.
function where(art, qty,   i) {
    for (i = 1; i <= nloc; i++)
        if (stock[art, locs[i]] >= qty) return locs[i]
    print "no location holds " qty " of " art > "/dev/stderr"
    exit 1
}
function devop(doc, cli, tipo, estado, dev, fecha, hora) {
    row("ZQM00040", doc "," cli "," tipo "," estado "," q(dev) ",1,1," \
        q(fecha) "," q(hora))
}

# ---- receiving picks ----------------------------------------------------
function recline(doc, estado, art, caja, qty, dev, loc, cat, daniada) {
    record[doc]++
    row("ZQM00003", doc "," record[doc] "," estado "," art "," q(caja) "," \
        n2(qty) "," n2(qty) "," q(dev) "," (loc == "" ? 0 : 2) "," q(loc) \
        "," cat "," daniada)
}

BEGIN {
    tcomment["PXD00004"] = "clients"
    tcomment["ZQM00001"] = "hand-held devices"
    tcomment["ZQM00016"] = "categories"
    tcomment["ZQM00015"] = "warehouse locations"
    tcomment["ZQM00021"] = "per-client receiving settings"
    tcomment["BELKO061"] = "articles"
    tcomment["ZQM00012"] = "category of each article"
    tcomment["BELKO063A"] = "receiving documents"
    tcomment["BELKO064A"] = "breakdown lines of the closed receiving documents"
    tcomment["ZQM00002"] = "receiving header states"
    tcomment["ZQM00004"] = "packing lists of the open receiving documents"
    tcomment["ZQM00003"] = "received lines"
    tcomment["BELKO085"] = "reservations (tipo 1) and outgoing documents (tipo 0)"
    tcomment["BELKO075"] = "reservation and outgoing document lines"
    tcomment["ZQM00005"] = "reservation header states"
    tcomment["ZQM00007"] = "shipping labels of reservations"
    tcomment["ZQM00010"] = "outgoing document header states"
    tcomment["ZQM00009"] = "documents assigned to devices"
    tcomment["ZQM00006"] = "reservation picks"
    tcomment["ZQM00011"] = "outgoing document picks"
    tcomment["ZQM00014"] = "stock movements by location"
    tcomment["ZQM00040"] = "device operations"

    cols("PXD00004", "cod,nombre")
    cols("ZQM00001", "codigo,nombre")
    cols("ZQM00016", "codigo,nombre,barcode")
    cols("ZQM00015", "codigo,barcode,descripcion")
    cols("ZQM00021", "cod,pedir_categoria")
    cols("BELKO061", "codigo,codartclia,nombrea,barcode,cliente")
    cols("ZQM00012", "codigo,categoria")
    cols("BELKO063A", "codigo,cliente,documento,fecha,observacion")
    cols("BELKO064A", "desglose,orden,articulo,cantidad")
    cols("ZQM00002", "codigo,estado")
    cols("ZQM00004", "codigo,articulo,prioridad,cantidad")
    cols("ZQM00003", "codigo,orden,estado,articulo,caja,cantidad,unidades,dispositivo,ubicado,ubicacion,categoria,daniada")
    cols("BELKO085", "codigo,refcli,cliente,tipo,confirmada,fecha")
    cols("BELKO075", "id_salida,salida,desglose,orden,cantidad,movimiento,ano")
    cols("ZQM00005", "codigo,fecha,estado,fechapedido_factura,fecharecepcion_factura")
    cols("ZQM00007", "codigo,destinatario,dir_entrega1,dir_entrega2")
    cols("ZQM00010", "codigo,estado,reserva")
    cols("ZQM00009", "codigo,dispositivo,tipo_operativa")
    cols("ZQM00006", "codigo,orden,estado,articulo,caja,cantidad,unidades,dispositivo,ubicacion")
    cols("ZQM00011", "codigo,orden,estado,articulo,caja,cantidad,unidades,dispositivo,ubicacion")
    cols("ZQM00014", "codigo,tipo,articulo,descripcion,cantidad,ubicacion,fecha,tipo_oper,codigo_oper,dispositivo")
    cols("ZQM00040", "codigo,cliente,tipo,estado,dispositivo,orden,operacion,fecha,hora")

    # ---- clients, devices, categories, locations ------------------------
    cliname[1] = "Distribuidora Norte S.A.";  clipfx[1] = "DN"
    cliname[2] = "Farmacias del Sur";         clipfx[2] = "FS"
    cliname[3] = "Ferretería Central & Cía."; clipfx[3] = "FC"
    for (c = 1; c <= 3; c++) row("PXD00004", c "," q(cliname[c]))

    row("ZQM00001", "1," q("PDA1"))
    row("ZQM00001", "2," q("PDA2"))

    split_list("Seco|Refrigerado|Frágil|Inflamable|Medicamento|Voluminoso", catname)
    split_list("CAT-SECO|CAT-REFRIG|CAT-FRAGIL|CAT-INFLAM|CAT-MEDIC|CAT-VOLUM", catbc)
    for (k = 1; k <= 6; k++) row("ZQM00016", k "," q(catname[k]) "," q(catbc[k]))

    nloc = 0
    split("A B C D", aisles, " ")
    for (a = 1; a <= 4; a++)
        for (p = 1; p <= 12; p++) {
            locs[++nloc] = sprintf("%s-%02d", aisles[a], p)
            row("ZQM00015", nloc "," q(locs[nloc]) "," \
                q(sprintf("Pasillo %s, módulo %02d", aisles[a], p)))
        }
    locs[++nloc] = "PISO-01"; row("ZQM00015", nloc "," q("PISO-01") "," q("Piso, sector 1"))
    locs[++nloc] = "PISO-02"; row("ZQM00015", nloc "," q("PISO-02") "," q("Piso, sector 2"))
    locs[++nloc] = "DEVOL";   row("ZQM00015", nloc "," q("DEVOL") "," q("Devoluciones"))
    nrack = 48

    row("ZQM00021", "1,1")
    row("ZQM00021", "2,0")

    # ---- articles -------------------------------------------------------
    bases[1] = "Arroz largo fino|Fideos tallarín|Aceite de girasol|Yerba mate|Azúcar común|Harina 000|Galletitas D'Oro|Café molido|Té en saquitos|Leche en polvo|Dulce de leche|Mermelada de durazno|Arvejas en lata|Tomate triturado|Atún al natural|Polenta instantánea|Sal fina|Vinagre de alcohol|Mayonesa|Caldo de verdura"
    vars[1]  = "250 g|500 g|1 kg|pack x 6|bulto x 12"
    bcat[1]  = "1|1|1|1|1|1|1|1|1|1|2|3|1|1|1|1|1|1|2|1"
    bases[2] = "Alcohol etílico 96°|Algodón hidrófilo|Gasas estériles|Jabón líquido|Shampoo neutro|Protector solar FPS 50|Pañales talle G|Ibuprofeno 400 mg|Paracetamol 500 mg|Vendas elásticas|Termómetro digital|Cepillo dental|Pasta dental|Desodorante|Crema hidratante|Curitas|Barbijo descartable|Guantes de látex|Agua oxigenada|Toallitas húmedas"
    vars[2]  = "x 1|x 3|x 10|caja x 20|display x 50"
    bcat[2]  = "4|0|0|0|0|0|6|5|5|0|3|0|0|0|0|0|0|0|0|0"
    bases[3] = "Tornillo autorroscante 1/2\"|Tarugo nylon 8 mm|Cinta aisladora|Pintura látex interior|Lija al agua|Clavo punta París 2\"|Llave francesa 10\"|Destornillador plano|Martillo carpintero|Cinta métrica 5 m|Pegamento de contacto|Silicona transparente|Brocha 2\"|Rodillo lana|Candado bronce 40 mm|Bisagra 3\"|Cable unipolar 2,5 mm|Foco LED 9 W|Enchufe doble|Guantes de trabajo"
    vars[3]  = "x 1|x 10|x 50|caja x 100|bulto x 500"
    bcat[3]  = "0|0|0|4|0|0|0|0|0|0|4|4|0|0|0|0|6|3|0|0"
    for (c = 1; c <= 3; c++) {
        split_list(bases[c], bb); split_list(vars[c], vv); split_list(bcat[c], cc)
        for (b = 1; b <= 20; b++)
            for (v = 1; v <= 5; v++) {
                i = (b - 1) * 5 + v
                art = c * 1000 + i
                cli[art] = c
                name[art] = bb[b] " " vv[v]
                cca[art] = sprintf("%s-%03d-%02d", clipfx[c], b, v)
                bc[art] = ean13(sprintf("779%04d%05d", 1000 + 37 * c, i))
                artcat[art] = cc[b]
            }
    }
    # Same product registered twice for one client: one barcode, two codes.
    name[1100] = name[1099] " (promo)"; cca[1100] = cca[1099] "P"; bc[1100] = bc[1099]
    # Same product handled for two clients: one barcode in both.
    name[1098] = name[2098]; cca[1098] = "DN-900-01"; bc[1098] = bc[2098]; artcat[1098] = 0
    for (c = 1; c <= 3; c++)
        for (i = 1; i <= 100; i++) {
            art = c * 1000 + i
            row("BELKO061", art "," q(cca[art]) "," q(name[art]) "," q(bc[art]) "," q(cliname[cli[art]]))
            if (artcat[art] > 0) row("ZQM00012", art "," artcat[art])
        }

    # ---- closed receiving documents, breakdown and put-away -------------
    split("7001 7002 7003 7004", cdoc, " ")
    split("1 1 2 3", cdcli, " ")
    split("1001 1051 2001 3001", cdfrom, " ")
    split("1050 1100 2100 3100", cdto, " ")
    split("20240520 20240522 20240524 20240527", cdfecha, " ")
    split("RM-0001-00004410|RM-0001-00004433|FS-REC-0298|FC-REM-0049", cdref, "|")
    split("PDA1 PDA2 PDA1 PDA2", cddev, " ")
    for (d = 1; d <= 4; d++) {
        doc = cdoc[d]
        row("BELKO063A", doc "," q(cliname[cdcli[d]]) "," q(cdref[d]) "," cdfecha[d] "," q("Recibido completo"))
        row("ZQM00002", doc ",5")
        ord = 0
        for (art = cdfrom[d]; art <= cdto[d]; art++) {
            i = art % 1000
            if (cli[art] == 2 && i % 9 == 0) continue      # not supplied yet
            if (cli[art] == 3 && i % 6 == 0) continue      # not supplied yet
            qty = 12 * (1 + (art * 17) % 10)
            if (art % 10 == 3) qty += 0.5
            bd_doc[art] = doc; bd_ord[art] = ++ord
            row("BELKO064A", doc "," ord "," art "," n2(qty))
            if (art % 25 == 0) continue                    # not in the ledger
            l1 = locs[1 + (art * 7) % nrack]
            if (art % 11 == 0) l1 = "PISO-01"
            firstloc[art] = l1
            if (art % 4 == 0) {
                l2 = locs[1 + (art * 7 + 13) % nrack]
                part = int(qty / 4)
                mov(1, art, qty - part, l1, cdfecha[d], 1, doc, cddev[d])
                mov(1, art, part, l2, cdfecha[d], 1, doc, cddev[d])
            } else
                mov(1, art, qty, l1, cdfecha[d], 1, doc, cddev[d])
        }
    }
    # Audit: 1012 found at another location; its first location ends at 0.
    l1 = firstloc[1012]; moved = stock[1012, l1]
    mov(-1, 1012, moved, l1, 20240605, 4, 0, "PDA1")
    mov(1, 1012, moved, "C-05", 20240605, 4, 0, "PDA1")

    # ---- open receiving documents ---------------------------------------
    row("BELKO063A", "7101," q(cliname[1]) "," q("RM-0001-00004521") ",20240610," q("Proveedor: Molinos del Litoral"))
    row("BELKO063A", "7102," q(cliname[1]) "," q("RM-0001-00004522") ",20240610," q("Proveedor: Aceitera San Luis"))
    row("BELKO063A", "7103," q(cliname[2]) "," q("FS-REC-0310") ",20240611," q(""))
    row("BELKO063A", "7104," q(cliname[3]) "," q("FC-REM-0055") ",20240607," q("Entrega parcial"))
    row("BELKO063A", "7105," q(cliname[3]) "," q("FC-REM-0056") ",20240611," q(""))
    row("BELKO063A", "7106," q(cliname[2]) "," q("FS-REC-0311") ",20240612," q("Mercadería refrigerada"))
    row("ZQM00002", "7102,3")
    row("ZQM00002", "7104,4")
    row("ZQM00002", "7105,1")

    for (art = 1081; art <= 1092; art++)
        row("ZQM00004", "7101," art ",1," n2(art == 1087 ? 12.5 : 6 * (1 + art % 5)))
    row("ZQM00004", "7101,1085,2,12.00")
    for (art = 1001; art <= 1010; art++)
        row("ZQM00004", "7102," art ",1," n2(24 + 12 * (art % 3)))
    for (art = 2040; art <= 2054; art++)
        row("ZQM00004", "7103," art "," (art % 4 == 0 ? 2 : 1) "," n2(10 * (1 + art % 4)))
    for (art = 3010; art <= 3017; art++)
        row("ZQM00004", "7104," art ",1," n2(50 * (1 + art % 3)))
    for (art = 3060; art <= 3064; art++)
        row("ZQM00004", "7105," art ",1," n2(100))
    for (art = 2081; art <= 2086; art++)
        row("ZQM00004", "7106," art ",1," n2(20))

    # 7102, state 3: both devices counting, client asks for categories.
    recline(7102, 3, 1001, "C-01", 12, "PDA1", "", artcat[1001], 0)
    recline(7102, 3, 1002, "C-01", 24, "PDA1", "", artcat[1002], 0)
    recline(7102, 3, 1001, "C-02", 6, "PDA1", "", artcat[1001], 0)
    recline(7102, 3, 1005, "C-03", 10, "PDA2", "B-04", artcat[1005], 0)
    recline(7102, 3, 1006, "C-03", 4, "PDA2", "", artcat[1006], 1)
    recline(7102, 3, 1007, "C-03", 12.5, "PDA2", "B-04", artcat[1007], 0)
    devop(7102, 1, 1, 3, "PDA1", "20240611", "09:12:44")
    devop(7102, 1, 1, 3, "PDA2", "20240611", "09:40:02")
    # 7104, counted in state 3, now in state 4 (boxing).
    recline(7104, 3, 3010, "B1", 50, "PDA2", "", 0, 0)
    recline(7104, 3, 3011, "B1", 100, "PDA2", "", 0, 0)
    recline(7104, 3, 3013, "B1", 50, "PDA2", "", 0, 0)
    recline(7104, 4, 3010, "B1", 50, "PDA2", "", 0, 0)
    recline(7104, 4, 3011, "B1", 60, "PDA2", "", 0, 0)
    recline(7104, 4, 3011, "B2", 40, "PDA2", "A-07", 0, 0)
    devop(7104, 3, 1, 3, "PDA2", "20240607", "15:02:10")
    devop(7104, 3, 1, 4, "PDA2", "20240608", "08:31:55")

    # assignments for receiving (the closed ones no longer list)
    row("ZQM00009", "7001,1,1"); row("ZQM00009", "7003,2,1")
    row("ZQM00009", "7101,1,1")
    row("ZQM00009", "7102,1,1"); row("ZQM00009", "7102,2,1")
    row("ZQM00009", "7103,2,1")
    row("ZQM00009", "7104,2,1")
    row("ZQM00009", "7105,1,1")
    row("ZQM00009", "7106,1,1"); row("ZQM00009", "7106,2,1")

    # ---- reservations ---------------------------------------------------
    hostmov = 150000
    row("BELKO085", "40001," q("PED-10231") ",1,1,0,20240603")
    row("BELKO085", "40002," q("PED-10232") ",1,1,0,20240604")
    row("BELKO085", "40003," q("OC 5567/24") ",2,1,0,20240604")
    row("BELKO085", "40004," q("FC-8890") ",3,1,0,20240605")
    row("BELKO085", "40005," q("FC-8891") ",3,1,0,20240606")
    row("BELKO085", "40006," q("OC 5569/24") ",2,1,1,20240606")
    row("BELKO085", "40007," q("PED-10240") ",1,1,0,20240607")
    row("BELKO085", "40008," q("OC 5570/24") ",2,1,0,20240610")
    row("BELKO085", "40009," q("PED-10199") ",1,1,0,20240529")
    row("BELKO085", "40010," q("FC-8895") ",3,1,0,20240611")

    # 40001: untouched (no header row).  1022 is ordered on two lines,
    # 1025 has no stock in the ledger, 1012 only at C-05 and its 2nd place.
    resline(40001, 1003, 6, 0); resline(40001, 1007, 12, 0)
    resline(40001, 1012, 10, 0); resline(40001, 1015, 3, 0)
    resline(40001, 1022, 24, 0); resline(40001, 1022, 6, 0)
    resline(40001, 1025, 12, 0); resline(40001, 1031, 4, 0)
    resline(40001, 1044, 8, 0); resline(40001, 1056, 2, 0)
    resline(40001, 1063, 1.5, 0); resline(40001, 1099, 6, 0)

    # 40002: state 3, PDA1 and PDA2 picking from locations.
    resline(40002, 1004, 12, 0); resline(40002, 1008, 20, 0)
    resline(40002, 1013, 2.5, 0); resline(40002, 1020, 12, 0)
    resline(40002, 1026, 10, 0); resline(40002, 1033, 6, 0)
    resline(40002, 1040, 4, 0); resline(40002, 1050, 5, 0)
    resline(40002, 1068, 12, 0); resline(40002, 1098, 3, 0)
    row("ZQM00005", "40002,18991230,3,18991230,18991230")
    t = "ZQM00006"
    pick(t, 40002, 3, 1004, "0", 12, "PDA1", where(1004, 12), 20240611, 2)
    pick(t, 40002, 3, 1008, "CARRO-01", 8, "PDA1", where(1008, 8), 20240611, 2)
    pick(t, 40002, 3, 1013, "CARRO-01", 2.5, "PDA1", where(1013, 2.5), 20240611, 2)
    l1 = firstloc[1020]; l2 = locs[1 + (1020 * 7 + 13) % nrack]
    pick(t, 40002, 3, 1020, "CARRO-02", 6, "PDA2", l1, 20240611, 2)
    pick(t, 40002, 3, 1020, "CARRO-02", 3, "PDA2", l2, 20240611, 2)
    pick(t, 40002, 3, 1026, "CARRO-02", 4, "PDA2", where(1026, 4), 20240611, 2)
    devop(40002, 1, 2, 3, "PDA1", "20240611", "10:05:31")
    devop(40002, 1, 2, 3, "PDA2", "20240611", "10:21:09")

    # 40003: everything taken in state 3, now boxing in state 4.
    split("2002 2005 2011 2015 2024 2033", a3, " ")
    split("6 12 10 3 20 5", q3, " ")
    for (k = 1; k <= 6; k++) resline(40003, a3[k], q3[k], 0)
    row("ZQM00005", "40003,18991230,4,18991230,18991230")
    for (k = 1; k <= 6; k++)
        pick(t, 40003, 3, a3[k], (k == 1 ? "0" : "CARRO-02"), q3[k], "PDA2", \
             where(a3[k], q3[k]), 20240608, 2)
    pick(t, 40003, 4, 2002, "CAJA-001", 6, "PDA2", "", 0, 2)
    pick(t, 40003, 4, 2005, "CAJA-001", 12, "PDA2", "", 0, 2)
    pick(t, 40003, 4, 2011, "CAJA-002", 4, "PDA2", "", 0, 2)
    pick(t, 40003, 4, 2024, "CAJA-002", 8, "PDA2", "", 0, 2)
    devop(40003, 2, 2, 3, "PDA2", "20240608", "11:47:20")
    devop(40003, 2, 2, 4, "PDA2", "20240611", "08:15:03")

    # 40004: hidden from the lists.
    resline(40004, 3002, 10, 0); resline(40004, 3008, 1, 0)
    resline(40004, 3021, 4, 0); resline(40004, 3033, 2, 0)
    row("ZQM00005", "40004,18991230,-1,18991230,18991230")

    # 40005: untouched, label with a blank addressee.
    split("3001 3004 3009 3014 3020 3027 3040", a5, " ")
    for (k = 1; k <= 7; k++) resline(40005, a5[k], k * 2, 0)

    # 40006 confirmed, 40007 not assigned: neither is listed.
    resline(40006, 2003, 5, 0); resline(40006, 2007, 2, 0); resline(40006, 2013, 1, 0)
    resline(40007, 1009, 3, 0); resline(40007, 1017, 3, 0); resline(40007, 1027, 3, 0)

    # 40008: a longer order, no label.
    art = 2040
    for (k = 1; k <= 30; k++) {
        do art++; while ((art % 1000) % 9 == 0)
        resline(40008, art, 1 + k % 6, 0)
    }

    # 40009: shipped with outgoing document 60001 (lines no longer pending).
    resline(40009, 1035, 6, 60001); resline(40009, 1046, 12, 60001); resline(40009, 1057, 3, 60001)
    # 40010: lines still without host movement.
    resline(40010, 3050, 5, 0, 0); resline(40010, 3052, 5, 0, 0)

    row("ZQM00007", "40001," q("Supermercado La Esquina") "," q("Av. San Martín 1234") "," q("Córdoba"))
    row("ZQM00007", "40002," q("Almacén Don José") "," q("Belgrano 455") "," q("Villa María"))
    row("ZQM00007", "40003," q("Farmacia Central") "," q("Rivadavia 980, local 2") "," q("Río Cuarto"))
    row("ZQM00007", "40005," q(" ") "," q("") "," q(""))
    row("ZQM00007", "40009," q("Autoservicio El Sol") "," q("Mitre 77") "," q("San Francisco"))

    row("ZQM00009", "40001,1,2")
    row("ZQM00009", "40002,1,2"); row("ZQM00009", "40002,2,2")
    row("ZQM00009", "40003,2,2")
    row("ZQM00009", "40004,1,2")
    row("ZQM00009", "40005,2,2")
    row("ZQM00009", "40006,2,2")
    row("ZQM00009", "40008,1,2")
    row("ZQM00009", "40009,1,2")
    row("ZQM00009", "40010,2,2")

    # ---- outgoing documents ---------------------------------------------
    row("BELKO085", "60001," q("R-0001-00012345") ",1,0,0,20240611")
    row("BELKO085", "60002," q("R-0002-00000771") ",2,0,0,20240611")
    row("BELKO085", "60003," q("R-0003-00000102") ",3,0,0,20240611")
    row("BELKO085", "60004," q("R-0002-00000772") ",2,0,0,20240612")
    row("BELKO085", "60005," q("R-0003-00000103") ",3,0,1,20240612")
    row("BELKO085", "60006," q("R-0003-00000104") ",3,0,0,20240612")
    resline(60001, 1035, 6, 0); resline(60001, 1046, 12, 0); resline(60001, 1057, 3, 0)
    resline(60002, 2020, 4, 0); resline(60002, 2031, 2, 0)
    resline(60003, 3015, 10, 0)
    for (k = 1; k <= 6; k++) resline(60004, a3[k], q3[k], 0)
    resline(60005, 3044, 1, 0)
    resline(60006, 3001, 2, 0); resline(60006, 3004, 4, 0)
    row("ZQM00010", "60001,3,40009")
    row("ZQM00010", "60003,-2,0")
    row("ZQM00010", "60004,0,40003")
    row("ZQM00010", "60006,0,40005")
    t = "ZQM00011"
    pick(t, 60001, 3, 1035, "BULTO-1", 6, "PDA1", "", 0, 3)
    pick(t, 60001, 3, 1046, "BULTO-1", 10, "PDA1", "", 0, 3)
    devop(60001, 1, 3, 3, "PDA1", "20240611", "16:30:12")
    row("ZQM00009", "60001,1,3")
    row("ZQM00009", "60002,2,3")
    row("ZQM00009", "60003,2,3")
    row("ZQM00009", "60004,1,3"); row("ZQM00009", "60004,2,3")
    row("ZQM00009", "60005,1,3")
    row("ZQM00009", "60006,1,3")

    print "-- Demo warehouse data: 3 clients, 300 articles, devices PDA1 and PDA2,"
    print "-- stock by location, receiving documents, reservations and outgoing"
    print "-- documents assigned to both devices."
    print "--"
    print "-- Plain INSERT statements; loads unchanged on SQLite, PostgreSQL and"
    print "-- MariaDB after the schema of the engine (db/<engine>/schema.sql)."
    print "-- Generated by db/demo/generate-demo-data.sh; edit that script, not"
    print "-- this file."
    flush()
}
AWK

if [ "$out" = "-" ]; then
    awk "$prog"
else
    tmp=$(mktemp "$out.XXXXXX")
    trap 'rm -f "$tmp"' EXIT
    awk "$prog" > "$tmp"
    chmod 644 "$tmp"
    mv "$tmp" "$out"
    trap - EXIT
    echo "wrote $out ($(grep -c '^(' "$out") rows)"
fi
