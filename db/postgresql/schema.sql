-- Warehouse database schema for PostgreSQL: the host system's tables.
--
-- BELKO*, PXD00004 are the host system's tables (articles, clients,
-- reservations, reservation lines, breakdown lines, receiving documents);
-- the scanner programs `reservas` (picking) and `ingresos` (receiving) only
-- read them.  A site's database already holds them; this file makes them
-- for the demo and the tests.
--
-- The mobile module's own tables (ZQM*) are not here: `deposito instalar`
-- creates them, and brings an older installation up to date, from the
-- numbered steps in db/postgresql/modulo/ (built into the command).  Each step
-- runs once; the table ZQMESQUEMA records which ran.
--
-- Conventions:
--   * Table and column names are unquoted; PostgreSQL folds them to lower
--     case, the same as the unquoted upper-case names the programs use.
--   * Codes, states and flags are INTEGER.  Dates are INTEGER yyyymmdd,
--     except the device operation log (ZQM00040), which keeps its date and
--     time as text.
--   * Quantities are NUMERIC(15,4): exact, so signed sums of movements
--     come out exactly 0 when a location is emptied.
--   * Rows of the key-reserving tables (ZQM00014 by codigo, the pick
--     tables by codigo+orden, ZQM00040) are first inserted with their key
--     only and then completed with an UPDATE, so every non-key column is
--     nullable.
--
-- Load with:  psql -v ON_ERROR_STOP=1 -d DBNAME -f schema.sql
-- then:       deposito instalar   (the module's tables)

------------------------------------------------------------------------
-- Host system tables
------------------------------------------------------------------------

-- Clients.
CREATE TABLE PXD00004 (
    cod                     INTEGER NOT NULL,
    nombre                  VARCHAR(200),
    PRIMARY KEY (cod)
);
CREATE INDEX pxd00004_nombre_ix ON PXD00004 (nombre);

-- Articles.  cliente holds the client's name (PXD00004.nombre).
CREATE TABLE BELKO061 (
    codigo                  INTEGER NOT NULL,
    codartclia              VARCHAR(50),
    nombrea                 VARCHAR(200),
    barcode                 VARCHAR(50),
    cliente                 VARCHAR(200),
    PRIMARY KEY (codigo)
);
CREATE INDEX belko061_barcode_ix ON BELKO061 (barcode, cliente);
CREATE INDEX belko061_cliente_ix ON BELKO061 (cliente);

-- Receiving documents.  cliente holds the client's name.
CREATE TABLE BELKO063A (
    codigo                  INTEGER NOT NULL,
    cliente                 VARCHAR(200),
    documento               VARCHAR(50),
    fecha                   INTEGER,
    observacion             VARCHAR(200),
    PRIMARY KEY (codigo)
);
CREATE INDEX belko063a_cliente_ix ON BELKO063A (cliente);

-- Breakdown lines: the goods of a received document (desglose is the
-- receiving document code), line by line.
CREATE TABLE BELKO064A (
    desglose                INTEGER NOT NULL,
    orden                   INTEGER NOT NULL,
    articulo                INTEGER,
    cantidad                NUMERIC(15,4),
    PRIMARY KEY (desglose, orden)
);
CREATE INDEX belko064a_articulo_ix ON BELKO064A (articulo);

-- Reservation and outgoing document lines.  Each line takes goods from
-- one breakdown line (desglose, orden).  salida is 0 while the line is
-- pending; movimiento/ano identify the host stock movement of the line.
CREATE TABLE BELKO075 (
    id_salida               INTEGER NOT NULL,
    salida                  INTEGER,
    desglose                INTEGER,
    orden                   INTEGER,
    cantidad                NUMERIC(15,4),
    movimiento              INTEGER,
    ano                     INTEGER
);
CREATE INDEX belko075_id_salida_ix ON BELKO075 (id_salida, salida);
CREATE INDEX belko075_desglose_ix ON BELKO075 (desglose, orden);

-- Reservations (tipo 1) and outgoing documents (tipo 0).  cliente is the
-- client code (PXD00004.cod).
CREATE TABLE BELKO085 (
    codigo                  INTEGER NOT NULL,
    refcli                  VARCHAR(50),
    cliente                 INTEGER,
    tipo                    INTEGER,
    confirmada              INTEGER,
    fecha                   INTEGER,
    PRIMARY KEY (codigo)
);
CREATE INDEX belko085_tipo_ix ON BELKO085 (tipo, confirmada);
CREATE INDEX belko085_cliente_ix ON BELKO085 (cliente);
