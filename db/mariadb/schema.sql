-- Warehouse database schema for MariaDB (InnoDB): the host system's tables.
--
-- BELKO*, PXD00004 are the host system's tables (articles, clients,
-- reservations, reservation lines, breakdown lines, receiving documents);
-- the scanner programs `reservas` (picking) and `ingresos` (receiving) only
-- read them.  A site's database already holds them; this file makes them
-- for the demo and the tests.
--
-- The mobile module's own tables (ZQM*) are not here: `deposito instalar`
-- creates them, and brings an older installation up to date, from the
-- numbered steps in db/mariadb/modulo/ (built into the command).  Each step
-- runs once; the table ZQMESQUEMA records which ran.
--
-- Conventions:
--   * Table names are upper case, exactly as the programs write them:
--     MariaDB on Linux compares table names case-sensitively.
--   * Codes, states and flags are INT.  Dates are INT yyyymmdd, except
--     the device operation log (ZQM00040), which keeps its date and time
--     as text.
--   * Quantities are DECIMAL(15,4): exact, so signed sums of movements
--     come out exactly 0 when a location is emptied.
--   * Texts compare exactly (case and trailing blanks count), as on the
--     other engines: the database default collation is set to
--     utf8mb4_nopad_bin below, so the tables the programs create later
--     (ZQM00041, joined with BELKO061.cliente) get the same collation.
--   * Every table has a primary key: a Galera cluster replicates rows by
--     key, and a table without one cannot be kept safely in step.  Where
--     no natural key exists the table has an INVISIBLE auto-increment
--     column `fila`: SELECT * does not return it and the programs' inserts,
--     which name their columns, fill it by themselves.
--   * Rows of the key-reserving tables (ZQM00014 by codigo, the pick
--     tables by codigo+orden, ZQM00040) are first inserted with their key
--     only and then completed with an UPDATE, so every non-key column is
--     nullable.
--
-- Load with:  mariadb --default-character-set=utf8mb4 DBNAME < schema.sql
-- then:       deposito instalar   (the module's tables)

ALTER DATABASE CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin;

------------------------------------------------------------------------
-- Host system tables
------------------------------------------------------------------------

-- Clients.
CREATE TABLE PXD00004 (
    cod                     INT NOT NULL,
    nombre                  VARCHAR(200),
    PRIMARY KEY (cod)
) ENGINE=InnoDB;
CREATE INDEX pxd00004_nombre_ix ON PXD00004 (nombre);

-- Articles.  cliente holds the client's name (PXD00004.nombre).
CREATE TABLE BELKO061 (
    codigo                  INT NOT NULL,
    codartclia              VARCHAR(50),
    nombrea                 VARCHAR(200),
    barcode                 VARCHAR(50),
    cliente                 VARCHAR(200),
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;
CREATE INDEX belko061_barcode_ix ON BELKO061 (barcode, cliente);
CREATE INDEX belko061_cliente_ix ON BELKO061 (cliente);

-- Receiving documents.  cliente holds the client's name.
CREATE TABLE BELKO063A (
    codigo                  INT NOT NULL,
    cliente                 VARCHAR(200),
    documento               VARCHAR(50),
    fecha                   INT,
    observacion             VARCHAR(200),
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;
CREATE INDEX belko063a_cliente_ix ON BELKO063A (cliente);

-- Breakdown lines: the goods of a received document (desglose is the
-- receiving document code), line by line.
CREATE TABLE BELKO064A (
    desglose                INT NOT NULL,
    orden                   INT NOT NULL,
    articulo                INT,
    cantidad                DECIMAL(15,4),
    PRIMARY KEY (desglose, orden)
) ENGINE=InnoDB;
CREATE INDEX belko064a_articulo_ix ON BELKO064A (articulo);

-- Reservation and outgoing document lines.  Each line takes goods from
-- one breakdown line (desglose, orden).  salida is 0 while the line is
-- pending; movimiento/ano identify the host stock movement of the line.
CREATE TABLE BELKO075 (
    id_salida               INT NOT NULL,
    salida                  INT,
    desglose                INT,
    orden                   INT,
    cantidad                DECIMAL(15,4),
    movimiento              INT,
    ano                     INT,
    fila                    BIGINT INVISIBLE NOT NULL AUTO_INCREMENT,
    PRIMARY KEY (fila)
) ENGINE=InnoDB;
CREATE INDEX belko075_id_salida_ix ON BELKO075 (id_salida, salida);
CREATE INDEX belko075_desglose_ix ON BELKO075 (desglose, orden);

-- Reservations (tipo 1) and outgoing documents (tipo 0).  cliente is the
-- client code (PXD00004.cod).
CREATE TABLE BELKO085 (
    codigo                  INT NOT NULL,
    refcli                  VARCHAR(50),
    cliente                 INT,
    tipo                    INT,
    confirmada              INT,
    fecha                   INT,
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;
CREATE INDEX belko085_tipo_ix ON BELKO085 (tipo, confirmada);
CREATE INDEX belko085_cliente_ix ON BELKO085 (cliente);
