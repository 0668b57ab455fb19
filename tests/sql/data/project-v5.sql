-- A project file of file version 5, as the sqlite3 CLI builds it.
BEGIN;
CREATE TABLE presets (id INTEGER PRIMARY KEY, name TEXT NOT NULL, xml TEXT NOT NULL, pos INTEGER);
CREATE TABLE measurements (id INTEGER PRIMARY KEY, name TEXT NOT NULL, spk BLOB NOT NULL, offset_ms REAL NOT NULL, measurement_voltage REAL NOT NULL DEFAULT 2.83);
CREATE TABLE extra_measurements (id INTEGER PRIMARY KEY, name TEXT NOT NULL, spk BLOB NOT NULL, offset_ms REAL NOT NULL, measurement_voltage REAL NOT NULL DEFAULT 2.83);
CREATE TABLE project_settings (id INTEGER PRIMARY KEY, file_version INTEGER NOT NULL, device_type_id INTEGER NOT NULL, spl_range_lo REAL NOT NULL, spl_range_hi REAL NOT NULL, group_delay_range_lo REAL NOT NULL, group_delay_range_hi REAL NOT NULL, device_configuration TEXT, model_id INTEGER NOT NULL DEFAULT 1, model_name TEXT NOT NULL DEFAULT '', vendor_id INTEGER NOT NULL DEFAULT 255);
CREATE TABLE demo_devices (id INTEGER PRIMARY KEY, name TEXT NOT NULL, has_analog2 INTEGER NOT NULL, has_aes INTEGER NOT NULL, has_dante INTEGER NOT NULL);
INSERT INTO presets VALUES (3, 'Main', 'preset-3', 2), (7, 'Sub', 'preset-7', 1);
INSERT INTO measurements VALUES (1, 'Woofer', X'0102', 1.5, 4.0), (4, 'Tweeter', X'0304', 0.25, 2.0);
INSERT INTO extra_measurements VALUES (2, 'Room', X'05', -0.5, 8.0);
INSERT INTO project_settings VALUES (1, 5, 136, 50, 110, -1, 12, '{"bridging_mode": 3}', 17, 'R506', 7);
INSERT INTO demo_devices VALUES (1, 'Stage', 0, 1, 0);
.read fixture-presets.sql
COMMIT;
