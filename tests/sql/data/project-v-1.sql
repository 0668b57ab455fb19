-- A project file of file version -1: the tables of version 0.
.read project-v0.sql
UPDATE project_settings SET file_version=-1;
