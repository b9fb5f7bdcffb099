-- Step 3: stock balances by article and location (ZQM00017), kept by
-- triggers on the ledger ZQM00014, filled from the movements already there.
-- The step's transaction holds the database's write lock from its first
-- statement, so no writer is missed.

DROP TRIGGER IF EXISTS zqm00014_saldo_alta;
DROP TRIGGER IF EXISTS zqm00014_saldo_llenado;
DROP TRIGGER IF EXISTS zqm00014_saldo_cambio;
DROP TRIGGER IF EXISTS zqm00014_saldo_baja;
DROP TABLE IF EXISTS ZQM00017;

-- Stock balances by article and location: for each article and location of
-- the ledger ZQM00014, saldo is SUM(cantidad*tipo) over its movements, kept
-- by the triggers below as movements are written, changed and deleted, by
-- the programs or by any other writer.  The programs read the balances here,
-- so a balance costs the same however long the ledger's history is.
-- ubicacion_nula is 1 for the movements whose ubicacion is NULL (kept apart
-- from those at ubicacion '', as the sum over the ledger keeps them).
-- Movements without an article or whose cantidad*tipo is NULL (a key just
-- reserved, not yet filled) count nowhere.  A movement added sums in the
-- order the ledger's rows are summed, so the REAL balance is the same number
-- the sum over the ledger gives; a movement changed or deleted sums its
-- location's movements again.
CREATE TABLE ZQM00017 (
    articulo                INTEGER NOT NULL,
    ubicacion               VARCHAR(50) NOT NULL,
    ubicacion_nula          INTEGER NOT NULL,
    saldo                   REAL NOT NULL,
    PRIMARY KEY (articulo, ubicacion, ubicacion_nula)
);

CREATE TRIGGER zqm00014_saldo_alta AFTER INSERT ON ZQM00014
WHEN NEW.articulo IS NOT NULL AND NEW.cantidad*NEW.tipo IS NOT NULL
BEGIN
    INSERT INTO ZQM00017 (articulo, ubicacion, ubicacion_nula, saldo)
    VALUES (NEW.articulo, COALESCE(NEW.ubicacion, ''), NEW.ubicacion IS NULL,
            NEW.cantidad*NEW.tipo)
    ON CONFLICT (articulo, ubicacion, ubicacion_nula)
    DO UPDATE SET saldo = saldo + excluded.saldo;
END;

-- Filling a reserved key: the movement adds, as a new one does.
CREATE TRIGGER zqm00014_saldo_llenado AFTER UPDATE ON ZQM00014
WHEN (OLD.articulo IS NULL OR OLD.cantidad*OLD.tipo IS NULL)
     AND NEW.articulo IS NOT NULL AND NEW.cantidad*NEW.tipo IS NOT NULL
BEGIN
    INSERT INTO ZQM00017 (articulo, ubicacion, ubicacion_nula, saldo)
    VALUES (NEW.articulo, COALESCE(NEW.ubicacion, ''), NEW.ubicacion IS NULL,
            NEW.cantidad*NEW.tipo)
    ON CONFLICT (articulo, ubicacion, ubicacion_nula)
    DO UPDATE SET saldo = saldo + excluded.saldo;
END;

-- A movement that counted changed: its old location and its new one are
-- summed again.
CREATE TRIGGER zqm00014_saldo_cambio AFTER UPDATE ON ZQM00014
WHEN OLD.articulo IS NOT NULL AND OLD.cantidad*OLD.tipo IS NOT NULL
BEGIN
    UPDATE ZQM00017
    SET saldo = COALESCE((SELECT SUM(cantidad*tipo) FROM ZQM00014
                          WHERE articulo = OLD.articulo AND ubicacion IS OLD.ubicacion), 0)
    WHERE articulo = OLD.articulo AND ubicacion = COALESCE(OLD.ubicacion, '')
      AND ubicacion_nula = (OLD.ubicacion IS NULL);
    INSERT INTO ZQM00017 (articulo, ubicacion, ubicacion_nula, saldo)
    SELECT NEW.articulo, COALESCE(NEW.ubicacion, ''), NEW.ubicacion IS NULL,
           COALESCE((SELECT SUM(cantidad*tipo) FROM ZQM00014
                     WHERE articulo = NEW.articulo AND ubicacion IS NEW.ubicacion), 0)
    WHERE NEW.articulo IS NOT NULL
    ON CONFLICT (articulo, ubicacion, ubicacion_nula)
    DO UPDATE SET saldo = excluded.saldo;
END;

CREATE TRIGGER zqm00014_saldo_baja AFTER DELETE ON ZQM00014
WHEN OLD.articulo IS NOT NULL AND OLD.cantidad*OLD.tipo IS NOT NULL
BEGIN
    UPDATE ZQM00017
    SET saldo = COALESCE((SELECT SUM(cantidad*tipo) FROM ZQM00014
                          WHERE articulo = OLD.articulo AND ubicacion IS OLD.ubicacion), 0)
    WHERE articulo = OLD.articulo AND ubicacion = COALESCE(OLD.ubicacion, '')
      AND ubicacion_nula = (OLD.ubicacion IS NULL);
END;

-- The balances of the movements already in the ledger.
INSERT INTO ZQM00017 (articulo, ubicacion, ubicacion_nula, saldo)
SELECT articulo, COALESCE(ubicacion, ''), CASE WHEN ubicacion IS NULL THEN 1 ELSE 0 END,
       SUM(cantidad*tipo)
FROM ZQM00014
WHERE articulo IS NOT NULL AND cantidad*tipo IS NOT NULL
GROUP BY articulo, ubicacion;
