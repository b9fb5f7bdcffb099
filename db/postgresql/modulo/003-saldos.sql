-- Step 3: stock balances by article and location (ZQM00017), kept by a
-- trigger on the ledger ZQM00014, filled from the movements already there.
-- The step's transaction locks the ledger against writes first, so no writer
-- is missed.

LOCK TABLE ZQM00014 IN SHARE ROW EXCLUSIVE MODE;
DROP TRIGGER IF EXISTS zqm00014_saldo ON ZQM00014;
DROP FUNCTION IF EXISTS zqm00014_saldo();
DROP TABLE IF EXISTS ZQM00017;

-- Stock balances by article and location: for each article and location of
-- the ledger ZQM00014, saldo is SUM(cantidad*tipo) over its movements, kept
-- by the trigger below as movements are written, changed and deleted, by
-- the programs or by any other writer, in the writer's own transaction.  The
-- programs read the balances here, so a balance costs the same however long
-- the ledger's history is.  ubicacion_nula is 1 for the movements whose
-- ubicacion is NULL (kept apart from those at ubicacion '', as the sum over
-- the ledger keeps them).  Movements without an article or whose
-- cantidad*tipo is NULL (a key just reserved, not yet filled) count nowhere.
-- NUMERIC without a bound: exact, and never too small for a sum.  Every
-- movement updates its balance row: pages kept half free let those updates
-- stay on the row's page (without a new index entry), and a read clears the
-- old versions there before vacuum comes.
CREATE TABLE ZQM00017 (
    articulo                INTEGER NOT NULL,
    ubicacion               VARCHAR(50) NOT NULL,
    ubicacion_nula          SMALLINT NOT NULL,
    saldo                   NUMERIC NOT NULL,
    PRIMARY KEY (articulo, ubicacion, ubicacion_nula)
) WITH (fillfactor = 50);

CREATE OR REPLACE FUNCTION zqm00014_saldo() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP <> 'INSERT' AND OLD.articulo IS NOT NULL
       AND OLD.cantidad*OLD.tipo IS NOT NULL THEN
        UPDATE ZQM00017 SET saldo = saldo - OLD.cantidad*OLD.tipo
        WHERE articulo = OLD.articulo AND ubicacion = COALESCE(OLD.ubicacion, '')
          AND ubicacion_nula = CASE WHEN OLD.ubicacion IS NULL THEN 1 ELSE 0 END;
    END IF;
    IF TG_OP <> 'DELETE' AND NEW.articulo IS NOT NULL
       AND NEW.cantidad*NEW.tipo IS NOT NULL THEN
        INSERT INTO ZQM00017 (articulo, ubicacion, ubicacion_nula, saldo)
        VALUES (NEW.articulo, COALESCE(NEW.ubicacion, ''),
                CASE WHEN NEW.ubicacion IS NULL THEN 1 ELSE 0 END, NEW.cantidad*NEW.tipo)
        ON CONFLICT (articulo, ubicacion, ubicacion_nula)
        DO UPDATE SET saldo = ZQM00017.saldo + EXCLUDED.saldo;
    END IF;
    RETURN NULL;
END
$$;

CREATE TRIGGER zqm00014_saldo AFTER INSERT OR UPDATE OR DELETE ON ZQM00014
FOR EACH ROW EXECUTE FUNCTION zqm00014_saldo();

-- The balances of the movements already in the ledger.
INSERT INTO ZQM00017 (articulo, ubicacion, ubicacion_nula, saldo)
SELECT articulo, COALESCE(ubicacion, ''), CASE WHEN ubicacion IS NULL THEN 1 ELSE 0 END,
       SUM(cantidad*tipo)
FROM ZQM00014
WHERE articulo IS NOT NULL AND cantidad*tipo IS NOT NULL
GROUP BY articulo, ubicacion;
